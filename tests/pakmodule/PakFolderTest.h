#pragma once

// The fixture the archive tests share: a temporary folder and the module
// loaded by its full path, with its pak interface.

#include "tests/pakmodule/PakModuleLoader.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace ziptest {

class PakFolderTest : public testing::Test {
protected:
    // A fixture that does more in its own SetUp calls this first and stops
    // when HasFatalFailure().
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        pak_ = module_.Pak();
        ASSERT_NE(pak_, nullptr);
    }

    QString Path(const QString& relative) const { return folder_.filePath(relative); }
    std::string Local(const QString& relative) const { return Path(relative).toStdString(); }

    QTemporaryDir folder_;
    PakModuleLoader module_;
    IPak* pak_ = nullptr;
};

} // namespace ziptest
