#pragma once

#include "appkit/MessageBoxes.h"
#include "platform/FolderAccess.h"

#include <QIcon>
#include <QString>

#include <memory>

class QWidget;
namespace writer {
class WriterConnection;
}

namespace appkit {

// The check of the program folder: whether the player can write it, or only
// root can (then the folder writer writes it), or not even root may. In a
// test build, TAVRO_TEST_ELEVATION (any value) makes it say that only root
// can.
platform::FolderCheck CheckProgramFolder(const QString& programFolder);

// Where the program stands after its folder step.
struct ElevationStep {
    enum Outcome {
        Continue,    // its folder can be written, by the player or the folder writer: go on
        Refused,     // pkexec did not start the folder writer: tell the player, end
        NotWritable, // not even root can write the folder, or root must not work there
                     // (FolderAccess::Unprotected, or the writer refused): tell the player, end
    };
    Outcome outcome = Continue;
    QString folder;
    QString reason; // Refused, NotWritable: the system's word

    bool Ends() const { return outcome != Continue; }
    // The program's exit code when it ends here.
    int ExitCode() const { return 1; }
    // Refused, NotWritable: the box that says why the program ends.
    BoxRequest Box(QWidget* parent, const QIcon& windowIcon) const;
};

// The program's folder step when its worker is to write the folder: Continue,
// with the folder writer that writes it for the player when the player
// cannot (one password prompt), or an end with a box that says why.
struct WriterStep {
    ElevationStep step;
    std::shared_ptr<writer::WriterConnection> writer; // null: the player writes the folder
};

// After `check` of the program folder: when only root can write it, starts
// the folder writer "ovwriter" of that folder through pkexec for `job`
// ("launcher", "installer"). A program that is root already writes its folder
// itself.
WriterStep OpenWriterFor(const platform::FolderCheck& check, const QString& programFolder,
                         const char* job);
// The same after CheckProgramFolder.
WriterStep OpenWriterIfNeeded(const QString& programFolder, const char* job);

} // namespace appkit
