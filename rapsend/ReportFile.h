#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace rapsend {

// The largest report file that is sent; a worker log stays far below it.
constexpr std::int64_t kMaxReportFileBytes = 16 * 1024 * 1024;

struct ReportFile {
    bool ok = false;
    std::string contents; // every byte of the file when ok
    QString error;        // why the file was refused or could not be read
};

// Reads the report file named by the command line. Only a plain file name
// (optionally written "./name") in the install folder is read: dir must be
// that folder, and a name holding a path separator or "..", a symbolic link,
// a file that is not a regular file and a file over kMaxReportFileBytes are
// refused.
ReportFile ReadReportFile(const QString& dir, const QString& upload, const QString& installFolder,
                          std::int64_t maxBytes = kMaxReportFileBytes);

// The install folder of a report sender whose program lies in programFolder:
// the folder above it (the program lives in the install folder's "ovtools").
QString InstallFolderOf(const QString& programFolder);

} // namespace rapsend
