#pragma once

#include "platform/Elevation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace appkit {

// A stand-in for the platform's elevation: it says elevation is needed (or
// not) and records each restart instead of making it. With a record path,
// every restart is also appended to that file as one JSON line
// {"program": "...", "arguments": [...]}.
class RecordingElevation final : public platform::Elevation {
public:
    struct Restart {
        QString program;
        QStringList arguments;
    };

    explicit RecordingElevation(bool needed, QString recordPath = {});

    bool NeedsElevation(const QString& programFolder) const override;
    bool RestartElevated(const QString& program, const QStringList& arguments) override;

    const QList<Restart>& Restarts() const { return restarts_; }

private:
    const bool needed_;
    const QString recordPath_;
    QList<Restart> restarts_;
};

// The elevation a program uses: pkexec, or in a test build, when
// TAVRO_TEST_ELEVATION names a file, a RecordingElevation that needs
// elevation and records its restarts in that file.
std::unique_ptr<platform::Elevation> MakeElevation();

// When the program needs elevation for its folder, restarts it elevated with
// `arguments` and returns true: the caller then ends with exit code 0,
// whether or not the restart began. False when no elevation is needed.
bool RestartElevatedIfNeeded(platform::Elevation& elevation, const QString& programFile,
                             const QString& programFolder, const QStringList& arguments);

} // namespace appkit
