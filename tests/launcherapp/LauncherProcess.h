/*
 * Runs the built launcher as a child process from a game folder under the given folder, with the
 * child's environment sent to the test's config and runtime folders, loopback server URLs, a
 * launch token, scripted box answers and the offscreen platform unless the caller chose one. Run
 * empties the box record, waits for the program to end and returns its exit code, its merged
 * output and each recorded box as one JSON object. Environment and Answer must be changed before
 * Run, because Run hands the environment to the process when it starts it. WaitForRecord polls for
 * a file that a recording script writes by one rename, then reads its NUL-separated arguments.
 */
#pragma once

// The real "ovlauncher.exe" run as a child process from a game folder of its
// own, with scripted and recorded boxes and the test's own registry, runtime
// folder and servers.

#include "tests/launcherapp/WindowFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <zlib.h>

namespace launcher_test {

// Passed to the child in TAVRO_LAUNCH_TOKEN by every LauncherProcess.
inline constexpr char kToken[] = "Tk9Az1";

// The zlib CRC-32 of the whole array, started from 0 as crc32 expects for a first block; the size
// is cast to uInt, so an array longer than uInt can hold would be cut.
inline quint32 Crc(const QByteArray& bytes) {
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()),
                                      static_cast<uInt>(bytes.size())));
}

// The CRC is written as eight upper-case hex digits padded with zeros, for example 0x1a2b becomes
// "00001A2B"; the ini entry keeps a fixed CRC whatever is passed.
inline QByteArray LauncherFileList(quint32 miniCrc) {
    const QString crc = QStringLiteral("%1").arg(miniCrc, 8, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update>\n"
                          "  <file name=\"ovlauncher.ini\" crc=\"0000ABCD\"/>\n"
                          "  <file name=\"tavro2.exe\" crc=\"%1\"/>\n</update>\n")
        .arg(crc)
        .toUtf8();
}

// exitCode stays -1 when the process did not exit normally (crashed or was killed); boxes keeps
// the order the program wrote them.
struct LauncherRun {
    int exitCode = -1;
    QString output;
    QList<QJsonObject> boxes;
};

class LauncherProcess {
public:
    // Copies the launcher (and "pak.dll") into `folder`/game.
    explicit LauncherProcess(const QString& folder) : m_folder(folder) {
        // Game() with no name gives the game folder itself, so this creates folder/game.
        QDir().mkpath(Game());
        QDir().mkpath(folder + "/config");
        QDir().mkpath(folder + "/run");
        // Owner-only read, write and execute, the mode the XDG base directory rules ask of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(folder + "/run", kExecutable);
        // QFile::copy does not overwrite, so a second LauncherProcess on the same folder fails
        // these expectations.
        EXPECT_TRUE(QFile::copy(OVLAUNCHER_PROGRAM, Game("ovlauncher.exe")));
        EXPECT_TRUE(QFile::copy(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", Game("pak.dll")));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("XDG_CONFIG_HOME", folder + "/config");
        m_environment.insert("XDG_RUNTIME_DIR", folder + "/run");
        m_environment.insert("TAVRO_LAUNCH_TOKEN", kToken);
        m_environment.insert("TAVRO_TEST_BOXES", folder + "/boxes.jsonl");
        // Port 9 on loopback: no server of the test's own answers there unless a test changes
        // these through Environment().
        m_environment.insert("TAVRO_INFO_SERVER_URL", "http://127.0.0.1:9/info/");
        m_environment.insert("TAVRO_AD_PAGE_URL", "http://127.0.0.1:9/ad/event.html");
        // Both spellings are set because programs differ in which one they read; loopback requests
        // then bypass any proxy.
        m_environment.insert("no_proxy", "127.0.0.1");
        m_environment.insert("NO_PROXY", "127.0.0.1");
        m_environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // A platform the caller's environment already names is kept.
        if (!m_environment.contains("QT_QPA_PLATFORM"))
            m_environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    // The folder writer "ovwriter" in the game folder, as the layout has it.
    void PlaceWriter() const {
        // Fails if "ovwriter" is already there, because QFile::copy does not replace a file.
        EXPECT_TRUE(QFile::copy(QStringLiteral(OVWRITER_PROGRAM), Game("ovwriter")));
        EXPECT_TRUE(QFile::setPermissions(Game("ovwriter"), kExecutable));
    }

    QString Game(const QString& name = {}) const {
        return m_folder + "/game" + (name.isEmpty() ? QString() : "/" + name);
    }
    QProcessEnvironment& Environment() { return m_environment; }
    // The answers are joined with '|', so an answer that itself contains '|' would be split in
    // two.
    void Answer(const QStringList& answers) {
        m_environment.insert("TAVRO_TEST_BOX_ANSWERS", answers.join('|'));
    }

    // Runs the launcher to its end (started from another current folder,
    // by its absolute path).
    LauncherRun Run(const QStringList& arguments, int timeoutMs = 100000) {
        // Removes the record of an earlier Run, so its boxes are not counted again.
        QFile::remove(m_folder + "/boxes.jsonl");
        QProcess process;
        process.setProcessEnvironment(m_environment);
        // The current folder is the test folder, not the game folder, so the launcher must find
        // its own files through its path.
        process.setWorkingDirectory(m_folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Game("ovlauncher.exe"), arguments);
        LauncherRun run;
        // On timeout the failure is recorded and the process killed, then waited for once more so
        // readAll and the exit status below see a finished process.
        if (!process.waitForFinished(timeoutMs)) {
            ADD_FAILURE() << "the launcher did not end";
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = QString::fromLocal8Bit(process.readAll());
        // Each non-empty line is parsed on its own; a line that is not valid JSON yields an empty
        // object rather than being skipped.
        for (const QByteArray& line : ReadAll(m_folder + "/boxes.jsonl").split('\n'))
            if (!line.trimmed().isEmpty())
                run.boxes << QJsonDocument::fromJson(line).object();
        return run;
    }

private:
    QString m_folder;
    QProcessEnvironment m_environment;
};

// The lines a recording script wrote, once it has written them.
inline std::optional<QStringList> WaitForRecord(const QString& path, int timeoutMs = 20000) {
    // Polls every 10 ms; existence is enough because the script renames its ".part" file only
    // after writing it, and nullopt means the file never appeared in time.
    QDeadlineTimer deadline(timeoutMs);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(10);
    }
    return RecordedArguments(path);
}

} // namespace launcher_test
