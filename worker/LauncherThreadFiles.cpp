/*
 * Holds the file operations the worker runs around a patch: copying, deleting with a retry prompt,
 * extracting an update list from a pak, clearing shader caches and checking that the client's
 * binaries exist. CopyFile, DeleteFileRetry and AskRetryWhileInUse report failure by throwing
 * StepError to their caller. ExtractUpdateList catches its own errors and returns false.
 * MountedPak ties a mounted pak and one open packed file to a scope, so a throw during the
 * extraction still closes both.
 */
#include "worker/LauncherThread.h"

#include "engine/PakWrappers.h"
#include "worker/FileLock.h"
#include "worker/MessageBoxAnswer.h"
#include "worker/StepError.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

// The game client and the engine libraries it cannot start without.
constexpr std::array<const char*, 15> kBin32Files = {
    "Tavro2Main.exe",      "Cry3DEngine.dll",     "CryAction.dll",  "CryAISystem.dll",
    "CryAnimation.dll",    "CryEntitySystem.dll", "CryFont.dll",    "CryInput.dll",
    "CryMovie.dll",        "CryNetwork.dll",      "CryPhysics.dll", "CryRenderD3D9.dll",
    "CryScriptSystem.dll", "CrySoundSystem.dll",  "CrySystem.dll",
};

// Cache folders below the install path. DoPostPatch removes each one after patching.
constexpr std::array<const char*, 3> kShaderCaches = {"./user/shaders/", "./user(1)/shaders/",
                                                      "./user(2)/shaders/"};

// Closes a packed file and unmounts its pak however the extraction ends.
class MountedPak {
public:
    explicit MountedPak(QString pak) : m_pak(std::move(pak)) {}
    // Closes the packed file before its pak, the same order Unmount uses. Unmount clears both
    // flags, so nothing is closed twice.
    ~MountedPak() {
        if (m_file)
            engine::CloseFileInPak(m_file);
        if (m_mounted)
            engine::ClosePack(m_pak);
    }
    MountedPak(const MountedPak&) = delete;
    MountedPak& operator=(const MountedPak&) = delete;

    // Records the result, so a pak that failed to mount is never closed by the destructor.
    bool Mount() { return m_mounted = engine::OpenPack(m_pak); }
    // Clears the mounted flag before ClosePack, so the destructor does not try a failed close
    // again.
    bool Unmount() {
        CloseFile();
        m_mounted = false;
        return engine::ClosePack(m_pak);
    }
    bool OpenFile(const QString& path) { return (m_file = engine::OpenFileInPak(path)) != 0; }
    void CloseFile() {
        if (m_file)
            engine::CloseFileInPak(m_file);
        m_file = 0;
    }
    PakFileHandle File() const { return m_file; }

private:
    QString m_pak;
    bool m_mounted = false;
    // 0 means no packed file is open.
    PakFileHandle m_file = 0;
};

} // namespace

// Returns true or throws; callers never see false.
bool LauncherThread::CopyFile(const QString& from, const QString& to) {
    const QString source = QFileInfo(from).absoluteFilePath();
    const QString target = QFileInfo(to).absoluteFilePath();
    LogF("copying \"%s\" to \"%s\"", source.toUtf8().constData(), target.toUtf8().constData());
    if (!QFile::copy(source, target))
        throw StepError(QStringLiteral("copying \"%1\" to \"%2\" failed.").arg(source, target));
    return true;
}

// Loops until removal succeeds, or until the player declines to retry and AskRetryWhileInUse
// throws. It never returns false.
bool LauncherThread::DeleteFileRetry(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    LogF("deleting \"%s\"", absolute.toUtf8().constData());
    for (;;) {
        // Any result other than RemoveFailed counts as done.
        if (m_fileRemover(absolute) != util::RemoveFailed)
            return true;
        // The file is held by another program: the player may close it and retry.
        AskRetryWhileInUse(absolute);
    }
}

void LauncherThread::AskRetryWhileInUse(const QString& path) {
    // Any answer but retry ends the current step with a StepError that names the path.
    if (ShowMessageBoxAndWait(33, path) != answer::kRetry)
        throw StepError(
            QStringLiteral("\"%1\" 파일이 열려 있거나 다른 응용 프로그램이 사용 중입니다")
                .arg(path));
}

bool LauncherThread::DeleteDir(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    LogF("deleting \"%s\"", absolute.toUtf8().constData());
    return util::RemoveDirTree(absolute);
}

void LauncherThread::RemoveLauncherDir() {
    // With a writer present, the removal goes through the writer instead of being done here.
    if (m_writer) {
        RemoveLauncherDirThroughWriter();
        return;
    }
    DeleteDir(QFileInfo(m_installFolder.absolutePath() + QStringLiteral("/launcher/"))
                  .absoluteFilePath());
}

bool LauncherThread::ExtractUpdateList(const QString& pak, const QString& out) {
    LogF("[ExtractUpdateList] %s %s", pak.toUtf8().constData(), out.toUtf8().constData());
    const QString pakPath = QFileInfo(pak).absoluteFilePath();
    const QString outPath = QFileInfo(out).absoluteFilePath();
    try {
        MountedPak mounted(pakPath);
        if (!mounted.Mount())
            throw StepError(QStringLiteral("OpenPack()"));
        // A list that another program holds stays as it is.
        if (util::RemoveFileForce(outPath) == util::RemoveFailed)
            throw StepError(QStringLiteral("QFile::remove()"));
        // The packed file is looked up under the same absolute path that the list is written to.
        if (!mounted.OpenFile(outPath))
            throw StepError(QStringLiteral("OpenFileInPak()"));
        const quint64 size = engine::GetFileSizeInPak(mounted.File());
        // An empty packed list counts as a failure, so no empty list is written.
        if (size == 0)
            throw StepError(QStringLiteral("GetFileSizeInPak()"));

        QFile file(outPath);
        if (!filelock::OpenForWriting(file, nullptr))
            throw StepError(QStringLiteral("QFile::open()"));
        // Read through the worker's buffer in pieces, so a list of any size fits.
        const std::span<char> buffer = ReadBuffer();
        // Copies in buffer-sized pieces. For example, with a 64-byte buffer a 150-byte list is
        // read as 64, 64 and 22 bytes.
        for (quint64 done = 0; done < size;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<quint64>(size - done, buffer.size()));
            if (engine::ReadFileInPak(mounted.File(), buffer.data(), want) != want)
                throw StepError(QStringLiteral("ReadFileInPak()"));
            if (file.write(buffer.data(), static_cast<qint64>(want)) != static_cast<qint64>(want))
                throw StepError(QStringLiteral("QFile::write()"));
            done += want;
        }
        if (!file.flush())
            throw StepError(QStringLiteral("QFile::write()"));
        file.close();
        // Unmounted explicitly so that a close failure is reported; the destructor ignores the
        // result of ClosePack.
        if (!mounted.Unmount())
            throw StepError(QStringLiteral("ClosePack()"));
        return true;
    } catch (const StepError& error) {
        ErrorF("\"ExtractUpdateList\" - error: %s", error.what());
        return false;
    }
}

bool LauncherThread::DoPostPatch(const QString& installPath) {
    LogF("[DoPostPatch]");
    // Removal results are ignored, so a missing cache folder does not fail the step.
    for (const char* cache : kShaderCaches)
        util::RemoveDirTree(installPath + QLatin1Char('/') + QLatin1String(cache));
    return true;
}

bool LauncherThread::CheckBin32Files(const QString& installPath) {
    for (const char* name : kBin32Files) {
        // The names come from Windows, where "Bin32" and "bin32" are one folder.
        const QString path =
            QFileInfo(util::ResolvePathIgnoringCase(installPath,
                                                    QStringLiteral("bin32/") + QLatin1String(name)))
                .absoluteFilePath();
        if (!QFile::exists(path)) {
            // The first missing file is shown to the player and stops the check. PatchMain then
            // runs the full file check.
            ShowMessageBoxAndWait(53, path);
            return false;
        }
    }
    return true;
}
