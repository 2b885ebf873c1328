#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

// Points XDG_RUNTIME_DIR at a fresh private folder for the test (and the
// programs it starts), and puts the old value back afterwards.
class RuntimeFolderFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        hadValue_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", folder_.path().toLocal8Bit());
    }
    void TearDown() override {
        if (hadValue_)
            qputenv("XDG_RUNTIME_DIR", saved_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QString runtimeFolder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    QByteArray saved_;
    bool hadValue_ = false;
};
