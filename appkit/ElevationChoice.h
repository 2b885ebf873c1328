#pragma once

#include "appkit/MessageBoxes.h"
#include "platform/Elevation.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
namespace writer {
class WriterConnection;
}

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

    platform::FolderCheck CheckFolder(const QString& programFolder) const override;
    platform::ElevatedRun RestartElevated(const QString& program,
                                          const QStringList& arguments) override;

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

// Where the program stands after its elevation step.
struct ElevationStep {
    enum Outcome {
        Continue,    // it has the rights it needs: go on
        Elevated,    // an elevated copy ran in its place: end with exit code 0
        Refused,     // the elevated restart was refused or failed: tell the player, end
        NotWritable, // it runs as root and still cannot write its folder, or root must not
                     // work there (FolderAccess::Unprotected): tell the player, end
    };
    Outcome outcome = Continue;
    QString folder;
    QString reason; // Refused, NotWritable: the system's word

    bool Ends() const { return outcome != Continue; }
    // The program's exit code when it ends here.
    int ExitCode() const { return outcome == Elevated ? 0 : 1; }
    // Refused, NotWritable: the box that says why the program ends.
    BoxRequest Box(QWidget* parent, const QIcon& windowIcon) const;
};

// In the elevated copy, the check of its folder that RestartElevatedIfNeeded
// makes, for a program that would write there before that step: Continue, or
// an end with a box when root must not work there. Continue in any other
// process.
ElevationStep CheckElevatedCopyFolder(const platform::Elevation& elevation,
                                      const QString& programFolder);

// When the program cannot write its folder, restarts it elevated with
// `arguments` and waits for that copy. A program that is root already is
// never restarted.
ElevationStep RestartElevatedIfNeeded(platform::Elevation& elevation, const QString& programFile,
                                      const QString& programFolder, const QStringList& arguments);

// The program's folder step when its worker is to write the folder: Continue,
// with the folder writer that writes it for the player when the player
// cannot (one password prompt), or an end with a box that says why.
struct WriterStep {
    ElevationStep step;
    std::shared_ptr<writer::WriterConnection> writer; // null: the player writes the folder
};

// Checks the program folder; when only root can write it, starts the folder
// writer "ovwriter" of that folder through pkexec for `job` ("launcher",
// "installer"). A program that is root already writes its folder itself.
WriterStep OpenWriterIfNeeded(const platform::Elevation& elevation, const QString& programFolder,
                              const char* job);

} // namespace appkit
