// Starts the real launcher on a fresh folder against the sample game served
// on 127.0.0.1 (HTTP publisher and BitTorrent seeder) and measures:
//   - the time from its process start to its window being up, and to the
//     first signal of its worker reaching the window;
//   - its peak memory (VmHWM) while it installs the game, up to game ready,
//     and that of the web page's helper processes beside it;
// then runs a minimal Qt Widgets window of the same size the same way, and
// prints both with the launcher's ratio to it.
//
//   launcher_start_bench [runs of the minimal window, default 3]
//
// Under X when DISPLAY is set, else on Qt's offscreen platform.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "<event> <ms>" lines of a start report.
QMap<QString, double> ReadReport(const QString& path) {
    QMap<QString, double> events;
    for (const QByteArray& line : ReadFile(path).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && !events.contains(QString::fromLatin1(parts[0])))
            events.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return events;
}

// Peak resident set of a process in KiB (VmHWM), 0 once it is gone.
qint64 PeakKiB(qint64 pid) {
    for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The processes whose parent is `pid`, and theirs.
std::vector<qint64> Descendants(qint64 pid) {
    QMap<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(child));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(child, fields[1].toLongLong());
    }
    std::vector<qint64> found;
    std::vector<qint64> open{pid};
    while (!open.empty()) {
        const qint64 parent = open.back();
        open.pop_back();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == parent) {
                found.push_back(it.key());
                open.push_back(it.key());
            }
    }
    return found;
}

// Follows a running process: its own peak and the peaks of its helpers.
class MemoryWatch {
public:
    explicit MemoryWatch(qint64 pid) : m_pid(pid) {}
    void Sample() {
        m_own = std::max(m_own, PeakKiB(m_pid));
        for (qint64 child : Descendants(m_pid))
            m_children[child] = std::max(m_children.value(child), PeakKiB(child));
    }
    qint64 Own() const { return m_own; }
    qint64 Helpers() const {
        qint64 sum = 0;
        for (qint64 peak : m_children)
            sum += peak;
        return sum;
    }

private:
    qint64 m_pid;
    qint64 m_own = 0;
    QMap<qint64, qint64> m_children;
};

// A child process that prints a line when it is ready.
std::optional<QString> FirstLine(QProcess& process, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || !process.waitForReadyRead(200)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return std::nullopt;
        }
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

QProcessEnvironment BaseEnvironment(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value("DISPLAY").isEmpty())
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("XDG_CONFIG_HOME", folder + "/config");
    environment.insert("XDG_RUNTIME_DIR", folder + "/run");
    environment.insert("no_proxy", "127.0.0.1");
    environment.insert("NO_PROXY", "127.0.0.1");
    QDir().mkpath(folder + "/config");
    QDir().mkpath(folder + "/run");
    QFile::setPermissions(folder + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

struct Figures {
    double shown = -1;
    double firstSignal = -1;
    qint64 peakKiB = 0;
    qint64 helpersKiB = 0;
};

int Fail(const char* what) {
    std::fprintf(stderr, "launcher_start_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int minimalRuns = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir folder;
    if (!folder.isValid())
        return Fail("no temporary folder");

    // The publisher of the sample game.
    const QString site = folder.filePath("site");
    QDir().mkpath(site);
    QProcess publisher;
    publisher.start(PUBLISHER_PROGRAM, {"--root", site, "--die-with-parent"});
    const std::optional<QString> base = FirstLine(publisher, 30000);
    if (!base)
        return Fail("the publisher did not start");
    const QString baseUrl = base->endsWith('/') ? *base : *base + "/";
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start("python3",
               {SAMPLE_GAME_SCRIPT, SAMPLE_GAME_DESCRIPTION, "--out", site, "--base-url", baseUrl});
    if (!make.waitForFinished(120000) || make.exitCode() != 0)
        return Fail("the sample game could not be made");
    QDir().mkpath(site + "/ad");
    QFile page(site + "/ad/event.html");
    if (page.open(QIODevice::WriteOnly))
        page.write("<html><body><h1>TAVRO 2</h1></body></html>");
    page.close();
    QProcess seeder;
    seeder.start(SEEDER_PROGRAM, {"--root", site + "/version", "--web-seed", baseUrl + "version/",
                                  "--die-with-parent"});
    for (;;) {
        const std::optional<QString> line = FirstLine(seeder, 60000);
        if (!line)
            return Fail("the seeder did not get ready");
        if (*line == "ready")
            break;
    }

    // The launcher in its own folder, as the mini downloader starts it.
    const QString game = folder.filePath("game");
    QDir().mkpath(game);
    if (!QFile::copy(OVLAUNCHER_PROGRAM, game + "/ovlauncher.exe") ||
        !QFile::copy(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", game + "/pak.dll") ||
        !QFile::copy(site + "/info/tavro2.exe_", game + "/tavro2.exe"))
        return Fail("cannot lay out the launcher's folder");
    QFile::setPermissions(game + "/tavro2.exe",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = BaseEnvironment(folder.path());
    const char token[] = "Bn4Ch7";
    environment.insert("TAVRO_LAUNCH_TOKEN", token);
    environment.insert("TAVRO_INFO_SERVER_URL", baseUrl + "info/");
    environment.insert("TAVRO_AD_PAGE_URL", baseUrl + "ad/event.html");
    environment.insert("TAVRO_START_REPORT", folder.filePath("launcher-start.txt"));

    Figures launcher;
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(game + "/ovlauncher.exe", {token});
        if (!process.waitForStarted())
            return Fail("the launcher did not start");
        MemoryWatch watch(process.processId());
        QDeadlineTimer deadline(300000);
        QMap<QString, double> events;
        while (!events.contains("ready") && process.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            watch.Sample();
            process.waitForFinished(20);
            events = ReadReport(folder.filePath("launcher-start.txt"));
        }
        watch.Sample();
        if (!events.contains("ready")) {
            process.kill();
            process.waitForFinished();
            std::fputs(ReadFile(game + "/ovlauncher.log").constData(), stderr);
            return Fail("the launcher did not get the game ready");
        }
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
        launcher = {events.value("shown", -1), events.value("first-signal", -1), watch.Own(),
                    watch.Helpers()};
    }

    // The yardstick, started the same way.
    std::vector<Figures> minimal;
    for (int run = 0; run < minimalRuns; ++run) {
        const QString report = folder.filePath(QStringLiteral("minimal-%1.txt").arg(run));
        QProcess process;
        process.setProcessEnvironment(BaseEnvironment(folder.path()));
        process.start(MINIMAL_WINDOW_PROGRAM, {report});
        if (!process.waitForStarted())
            return Fail("the minimal window did not start");
        MemoryWatch watch(process.processId());
        while (!process.waitForFinished(20))
            watch.Sample();
        minimal.push_back({ReadReport(report).value("shown", -1), -1, watch.Own(), 0});
    }
    std::sort(minimal.begin(), minimal.end(),
              [](const Figures& a, const Figures& b) { return a.shown < b.shown; });
    const Figures& yardstick = minimal[minimal.size() / 2];
    qint64 minimalPeak = 0;
    for (const Figures& figures : minimal)
        minimalPeak = std::max(minimalPeak, figures.peakKiB);

    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("launcher start on %s (minimal window: median of %d runs)\n",
                qPrintable(environment.value("QT_QPA_PLATFORM", "xcb")), minimalRuns);
    std::printf("%-38s %12s %12s %8s\n", "", "launcher", "minimal", "ratio");
    std::printf("%-38s %10.1f ms %10.1f ms %8.2f\n", "process start to window shown",
                launcher.shown, yardstick.shown, ratio(launcher.shown, yardstick.shown));
    std::printf("%-38s %10.1f ms %12s\n", "process start to first worker signal",
                launcher.firstSignal, "-");
    std::printf("%-38s %9.1f MiB %9.1f MiB %8.2f\n", "peak memory (VmHWM), own process",
                launcher.peakKiB / 1024.0, minimalPeak / 1024.0,
                ratio(static_cast<double>(launcher.peakKiB), static_cast<double>(minimalPeak)));
    std::printf("%-38s %9.1f MiB %12s\n", "peak memory of the page's helpers",
                launcher.helpersKiB / 1024.0, "-");
    seeder.terminate();
    publisher.terminate();
    seeder.waitForFinished();
    publisher.waitForFinished();
    seeder.terminate();
    publisher.terminate();
    seeder.waitForFinished();
    publisher.waitForFinished();
    return 0;
}
