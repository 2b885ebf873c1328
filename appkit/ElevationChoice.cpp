/*
 * Settles the program folder step. A folder check (real, or faked in a test build) is mapped to an
 * ElevationStep, and the folder writer is started through WriterConnection::Open only when root
 * alone can write the folder. OpenWriterIfNeeded runs the check and then OpenWriterFor, and
 * SettledBy answers the cases that need no writer. ElevationStep::Box turns a step into the
 * critical box that explains it, with the folder in native separators and the system's reason
 * appended.
 */
#include "appkit/ElevationChoice.h"

#include "appkit/AppkitLog.h"
#include "appkit/StartTexts.h"
#include "platform/FolderAccess.h"
#include "worker/MessageTable.h"
#include "worker/WriterConnection.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace appkit {

platform::FolderCheck CheckProgramFolder(const QString& programFolder) {
#ifdef TAVRO_TEST_BUILD
    // Any value, even an empty one, fakes the root-only answer, so the writer path can be tried
    // without a protected folder.
    if (qEnvironmentVariableIsSet("TAVRO_TEST_ELEVATION"))
        return {platform::FolderAccess::NeedsElevation, "Permission denied"};
#endif
    // The folder is passed as local 8-bit bytes, as the file system names it.
    return platform::CheckFolderAccess(QFile::encodeName(programFolder).toStdString());
}

BoxRequest ElevationStep::Box(QWidget* parent, const QIcon& windowIcon) const {
    const QString folderText = QDir::toNativeSeparators(folder);
    // Only Refused picks the elevation-failed texts; every other outcome gets the not-writable
    // ones.
    const bool refused = outcome == Refused;
    BoxRequest box =
        MakeBox(parent, QMessageBox::Critical, GetMessageText(3),
                refused ? QString::fromUtf8(start_texts::kElevationFailed)
                        : QString::fromUtf8(start_texts::kFolderNotWritable).arg(folderText),
                {BoxButton::Action(GetMessageText(4))});
    box.windowIcon = windowIcon;
    QString informative = refused ? QString::fromUtf8(start_texts::kElevationNeeded).arg(folderText)
                                  : QString::fromUtf8(start_texts::kNotWritableAsAdministrator);
    // The reason is appended after a space only when the system gave one.
    if (!reason.isEmpty())
        informative += QLatin1Char(' ') + QString::fromUtf8(start_texts::kReason).arg(reason);
    box.informativeText = informative;
    return box;
}

namespace {

// The step that a check of the program folder settles by itself: none when
// the folder writer is needed.
std::optional<ElevationStep> SettledBy(const platform::FolderCheck& check,
                                       const QString& programFolder) {
    ElevationStep step;
    step.folder = programFolder;
    switch (check.access) {
    // Writable returns the default Continue step, with no writer.
    case platform::FolderAccess::Writable:
        return step;
    case platform::FolderAccess::NotWritable:
        qCWarning(lcAppkit) << "cannot write the program folder" << programFolder
                            << "even as root:" << check.reason.c_str();
        break;
    case platform::FolderAccess::Unprotected:
        qCWarning(lcAppkit) << "administrator rights must not be used in" << programFolder << ":"
                            << check.reason.c_str();
        break;
    case platform::FolderAccess::NeedsElevation:
        return std::nullopt;
    }
    // NotWritable and Unprotected fall through to here, and both end the program as NotWritable
    // with the check's reason.
    step.outcome = ElevationStep::NotWritable;
    step.reason = QString::fromLocal8Bit(check.reason);
    return step;
}

} // namespace

WriterStep OpenWriterIfNeeded(const QString& programFolder, const char* job) {
    return OpenWriterFor(CheckProgramFolder(programFolder), programFolder, job);
}

WriterStep OpenWriterFor(const platform::FolderCheck& check, const QString& programFolder,
                         const char* job) {
    WriterStep opened;
    // Writable, NotWritable and Unprotected are settled without starting anything; only
    // NeedsElevation goes on to open the writer.
    if (std::optional<ElevationStep> settled = SettledBy(check, programFolder)) {
        opened.step = *settled;
        return opened;
    }
    // The folder is set before trying, so that both the success step and the failure step name it.
    opened.step.folder = programFolder;
    writer::WriterOpening opening;
    // Open reports why it failed through `opening`; on success the connection moves into the
    // result's shared_ptr.
    std::unique_ptr<writer::WriterConnection> connection = writer::WriterConnection::Open(
        QFile::encodeName(programFolder).toStdString(), job, &opening);
    if (connection) {
        qCInfo(lcAppkit) << "the folder writer writes" << programFolder << "for" << job;
        opened.writer = std::move(connection);
        return opened;
    }
    qCWarning(lcAppkit) << "no folder writer for" << programFolder << ":" << opening.reason.c_str();
    // A writer that reported NotWritable ends as NotWritable; every other failure to open ends as
    // Refused.
    opened.step.outcome = opening.outcome == writer::WriterOpening::NotWritable
                              ? ElevationStep::NotWritable
                              : ElevationStep::Refused;
    opened.step.reason = QString::fromLocal8Bit(opening.reason);
    return opened;
}

} // namespace appkit
