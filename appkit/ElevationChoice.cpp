#include "appkit/ElevationChoice.h"

#include "appkit/AppkitLog.h"
#include "platform/PkexecElevation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace appkit {

RecordingElevation::RecordingElevation(bool needed, QString recordPath)
    : needed_(needed), recordPath_(std::move(recordPath)) {}

bool RecordingElevation::NeedsElevation(const QString&) const {
    return needed_;
}

bool RecordingElevation::RestartElevated(const QString& program, const QStringList& arguments) {
    restarts_.append({program, arguments});
    if (recordPath_.isEmpty())
        return true;
    QFile file(recordPath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcAppkit) << "cannot record the restart in" << recordPath_ << file.errorString();
        return false;
    }
    const QJsonObject line{{QStringLiteral("program"), program},
                           {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

std::unique_ptr<platform::Elevation> MakeElevation() {
#ifdef TAVRO_TEST_BUILD
    const QString recordPath = qEnvironmentVariable("TAVRO_TEST_ELEVATION");
    if (!recordPath.isEmpty())
        return std::make_unique<RecordingElevation>(true, recordPath);
#endif
    return std::make_unique<platform::PkexecElevation>();
}

bool RestartElevatedIfNeeded(platform::Elevation& elevation, const QString& programFile,
                             const QString& programFolder, const QStringList& arguments) {
    if (!elevation.NeedsElevation(programFolder))
        return false;
    if (!elevation.RestartElevated(programFile, arguments))
        qCWarning(lcAppkit) << "the elevated restart of" << programFile << "did not begin";
    return true;
}

} // namespace appkit
