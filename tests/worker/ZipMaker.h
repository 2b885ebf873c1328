/*
 * Builds a zip archive for tests by handing its entries to a python3 subprocess: each entry's
 * bytes are first written to a numbered file in a temporary staging folder, and the script
 * deflates those files into the archive under the names given. Any ASSERT failure returns from
 * MakeZip early and marks the calling test failed; the caller's own code keeps running.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

// Writes a zip file with Python's zipfile: entry names and their bytes.
inline void MakeZip(const QString& path, const std::map<QString, QByteArray>& entries) {
    // The staging folder and its files are removed when MakeZip returns, which is only after
    // Python has finished reading them.
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys, zipfile\n"
                                         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                         "for i in range(2, len(sys.argv), 2):\n"
                                         "    z.write(sys.argv[i + 1], sys.argv[i])\n"
                                         "z.close()\n"),
                          path};
    // Staging files are named 0, 1, 2… so entry names with slashes or odd characters never become
    // file names on disk.
    int index = 0;
    for (const auto& [name, bytes] : entries) {
        const QString file = staging.filePath(QString::number(index++));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        arguments << name << file;
    }
    // Python's open for writing fails when the archive's parent folder is missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}
