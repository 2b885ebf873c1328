#include "appkit/ElevationChoice.h"

#include "appkit/AppkitLog.h"
#include "appkit/StartTexts.h"
#include "platform/ElevatingUser.h"
#include "platform/PkexecElevation.h"
#include "worker/MessageTable.h"
#include "worker/WriterConnection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace appkit {

RecordingElevation::RecordingElevation(bool needed, QString recordPath)
    : needed_(needed), recordPath_(std::move(recordPath)) {}

platform::FolderCheck RecordingElevation::CheckFolder(const QString&) const {
    return {needed_ ? platform::FolderAccess::NeedsElevation : platform::FolderAccess::Writable,
            {}};
}

platform::ElevatedRun RecordingElevation::RestartElevated(const QString& program,
                                                          const QStringList& arguments) {
    restarts_.append({program, arguments});
    platform::ElevatedRun ran;
    ran.outcome = platform::ElevatedRun::Ran;
    if (recordPath_.isEmpty())
        return ran;
    QFile file(recordPath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcAppkit) << "cannot record the restart in" << recordPath_ << file.errorString();
        return {platform::ElevatedRun::Failed, 0, file.errorString().toStdString()};
    }
    const QJsonObject line{{QStringLiteral("program"), program},
                           {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    return ran;
}

std::unique_ptr<platform::Elevation> MakeElevation() {
#ifdef TAVRO_TEST_BUILD
    const QString recordPath = qEnvironmentVariable("TAVRO_TEST_ELEVATION");
    if (!recordPath.isEmpty())
        return std::make_unique<RecordingElevation>(true, recordPath);
#endif
    return std::make_unique<platform::PkexecElevation>();
}

BoxRequest ElevationStep::Box(QWidget* parent, const QIcon& windowIcon) const {
    const QString folderText = QDir::toNativeSeparators(folder);
    const bool refused = outcome == Refused;
    BoxRequest box =
        MakeBox(parent, QMessageBox::Critical, GetMessageText(3),
                refused ? QString::fromUtf8(start_texts::kElevationFailed)
                        : QString::fromUtf8(start_texts::kFolderNotWritable).arg(folderText),
                {BoxButton::Action(GetMessageText(4))});
    box.windowIcon = windowIcon;
    QString informative = refused ? QString::fromUtf8(start_texts::kElevationNeeded).arg(folderText)
                                  : QString::fromUtf8(start_texts::kNotWritableAsAdministrator);
    if (!reason.isEmpty())
        informative += QLatin1Char(' ') + QString::fromUtf8(start_texts::kReason).arg(reason);
    box.informativeText = informative;
    return box;
}

namespace {

// The step that a check of the program folder settles by itself: none when
// the program must restart elevated.
std::optional<ElevationStep> SettledBy(const platform::FolderCheck& check,
                                       const QString& programFolder) {
    ElevationStep step;
    step.folder = programFolder;
    switch (check.access) {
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
    step.outcome = ElevationStep::NotWritable;
    step.reason = QString::fromLocal8Bit(check.reason);
    return step;
}

} // namespace

ElevationStep CheckElevatedCopyFolder(const platform::Elevation& elevation,
                                      const QString& programFolder) {
    if (!platform::IsElevatedCopy())
        return {ElevationStep::Continue, programFolder, {}};
    platform::TellElevatedStart();
    return SettledBy(elevation.CheckFolder(programFolder), programFolder)
        .value_or(ElevationStep{ElevationStep::Continue, programFolder, {}});
}

ElevationStep RestartElevatedIfNeeded(platform::Elevation& elevation, const QString& programFile,
                                      const QString& programFolder, const QStringList& arguments) {
    // An elevated copy tells the player's waiting program that it runs.
    platform::TellElevatedStart();
    if (std::optional<ElevationStep> settled =
            SettledBy(elevation.CheckFolder(programFolder), programFolder))
        return *settled;
    ElevationStep step;
    step.folder = programFolder;
    const platform::ElevatedRun run = elevation.RestartElevated(programFile, arguments);
    if (run.outcome == platform::ElevatedRun::Ran) {
        qCInfo(lcAppkit) << "the elevated copy of" << programFile << "ended with" << run.exitCode;
        step.outcome = ElevationStep::Elevated;
        return step;
    }
    qCWarning(lcAppkit) << "the elevated restart of" << programFile
                        << "did not happen:" << run.reason.c_str();
    step.outcome = ElevationStep::Refused;
    step.reason = QString::fromLocal8Bit(run.reason);
    return step;
}

WriterStep OpenWriterIfNeeded(const platform::Elevation& elevation, const QString& programFolder,
                              const char* job) {
    WriterStep opened;
    if (std::optional<ElevationStep> settled =
            SettledBy(elevation.CheckFolder(programFolder), programFolder)) {
        opened.step = *settled;
        return opened;
    }
    opened.step.folder = programFolder;
    writer::WriterOpening opening;
    std::unique_ptr<writer::WriterConnection> connection = writer::WriterConnection::Open(
        QFile::encodeName(programFolder).toStdString(), job, &opening);
    if (connection) {
        qCInfo(lcAppkit) << "the folder writer writes" << programFolder << "for" << job;
        opened.writer = std::move(connection);
        return opened;
    }
    qCWarning(lcAppkit) << "no folder writer for" << programFolder << ":" << opening.reason.c_str();
    opened.step.outcome = opening.outcome == writer::WriterOpening::NotWritable
                              ? ElevationStep::NotWritable
                              : ElevationStep::Refused;
    opened.step.reason = QString::fromLocal8Bit(opening.reason);
    return opened;
}

} // namespace appkit
