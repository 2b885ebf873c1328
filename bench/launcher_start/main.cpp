// Starts the real launcher on a fresh folder against a sample game served
// on 127.0.0.1 (HTTP publisher and BitTorrent seeder) and measures:
//   - its resident memory while it installs the game, up to game ready:
//     the peaks of VmRSS, RssAnon and RssFile sampled from /proc, and the
//     peaks of the web page's helper processes beside it;
//   - the install time (process start to game ready), and the time from its
//     process start to its window being up and to the first signal of its
//     worker reaching the window in that first start, right after the sample
//     game was made (the system still writing it back);
// for two large sample games (about 512 MiB and 2 GiB of archives), each
// with the programs' own disk back end (plain file calls) and, for
// comparison, with libtorrent's memory-mapped files. Then the start itself:
// the launcher on an installed folder and a minimal Qt Widgets window of the
// same size, started alternately the same way, so that both meet the same
// state of the system; from process start to window up, the medians side by
// side.
//
//   launcher_start_bench [start runs of each, default 5]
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

// A field of /proc/PID/status in KiB ("VmHWM", "VmRSS", ...), 0 once the
// process is gone.
qint64 StatusKiB(qint64 pid, const QByteArray& field) {
    const QByteArray key = field + ':';
    for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 PeakKiB(qint64 pid) {
    return StatusKiB(pid, "VmHWM");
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
        m_rss = std::max(m_rss, StatusKiB(m_pid, "VmRSS"));
        m_anon = std::max(m_anon, StatusKiB(m_pid, "RssAnon"));
        m_file = std::max(m_file, StatusKiB(m_pid, "RssFile"));
        for (qint64 child : Descendants(m_pid))
            m_children[child] = std::max(m_children.value(child), PeakKiB(child));
    }
    qint64 Own() const { return m_own; }
    qint64 Rss() const { return m_rss; }
    qint64 Anon() const { return m_anon; }
    qint64 File() const { return m_file; }
    qint64 Helpers() const {
        qint64 sum = 0;
        for (qint64 peak : m_children)
            sum += peak;
        return sum;
    }

private:
    qint64 m_pid;
    qint64 m_own = 0;
    qint64 m_rss = 0;
    qint64 m_anon = 0;
    qint64 m_file = 0;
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
    double ready = -1;
    qint64 rssKiB = 0;
    qint64 anonKiB = 0;
    qint64 fileKiB = 0;
};

// One install to measure: a sample game and the launcher's disk back end.
struct Install {
    const char* label;
    const char* description; // beside the sample game generator
    const char* diskIo;      // TAVRO_TORRENT_DISK_IO: empty for the programs' own
};

constexpr Install kInstalls[] = {
    {"512 MiB game", "large-512m.json", ""},
    {"2 GiB game", "large-2g.json", ""},
    {"512 MiB game, mapped files", "large-512m.json", "mmap"},
    {"2 GiB game, mapped files", "large-2g.json", "mmap"},
};

// What the mini downloader passes the launcher in test builds.
constexpr char kLaunchToken[] = "Bn4Ch7";

int Fail(const char* what) {
    std::fprintf(stderr, "launcher_start_bench: %s\n", what);
    return 1;
}

// Serves `install`'s sample game, lets the launcher install it into a fresh
// folder and measures it; nothing when something failed (said on stderr).
std::optional<Figures> MeasureInstall(const Install& install, const QString& root) {
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    // The publisher of the sample game.
    const QString site = root + "/site";
    QDir().mkpath(site);
    QProcess publisher;
    publisher.start(PUBLISHER_PROGRAM, {"--root", site, "--die-with-parent"});
    const std::optional<QString> base = FirstLine(publisher, 30000);
    if (!base) {
        Fail("the publisher did not start");
        return std::nullopt;
    }
    const QString baseUrl = base->endsWith('/') ? *base : *base + "/";
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start("python3", {"-B", SAMPLE_GAME_SCRIPT,
                           QStringLiteral(SAMPLE_GAME_FOLDER) + "/" + install.description, "--out",
                           site, "--base-url", baseUrl});
    if (!make.waitForFinished(900000) || make.exitCode() != 0) {
        std::fputs(make.readAll().constData(), stderr);
        Fail("the sample game could not be made");
        return std::nullopt;
    }
    // The generator's view of the installed game is not needed here.
    QDir(site + "/expected").removeRecursively();
    QDir().mkpath(site + "/ad");
    QFile page(site + "/ad/event.html");
    if (page.open(QIODevice::WriteOnly))
        page.write("<html><body><h1>TAVRO 2</h1></body></html>");
    page.close();
    QProcess seeder;
    seeder.start(SEEDER_PROGRAM, {"--root", site + "/version", "--web-seed", baseUrl + "version/",
                                  "--die-with-parent"});
    for (;;) {
        const std::optional<QString> line = FirstLine(seeder, 600000);
        if (!line) {
            Fail("the seeder did not get ready");
            return std::nullopt;
        }
        if (*line == "ready")
            break;
    }
    const auto stopServers = [&] {
        seeder.terminate();
        publisher.terminate();
        seeder.waitForFinished();
        publisher.waitForFinished();
    };

    // The launcher in its own folder, as the mini downloader starts it.
    const QString game = root + "/game";
    QDir().mkpath(game);
    if (!QFile::copy(OVLAUNCHER_PROGRAM, game + "/ovlauncher.exe") ||
        !QFile::copy(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", game + "/pak.dll") ||
        !QFile::copy(site + "/info/tavro2.exe_", game + "/tavro2.exe")) {
        stopServers();
        Fail("cannot lay out the launcher's folder");
        return std::nullopt;
    }
    QFile::setPermissions(game + "/tavro2.exe",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = BaseEnvironment(root);
    environment.insert("TAVRO_LAUNCH_TOKEN", kLaunchToken);
    environment.insert("TAVRO_INFO_SERVER_URL", baseUrl + "info/");
    environment.insert("TAVRO_AD_PAGE_URL", baseUrl + "ad/event.html");
    const QString report = root + "/launcher-start.txt";
    environment.insert("TAVRO_START_REPORT", report);
    if (*install.diskIo != '\0')
        environment.insert("TAVRO_TORRENT_DISK_IO", install.diskIo);

    ::sync();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(game + "/ovlauncher.exe", {kLaunchToken});
    if (!process.waitForStarted()) {
        stopServers();
        Fail("the launcher did not start");
        return std::nullopt;
    }
    MemoryWatch watch(process.processId());
    QDeadlineTimer deadline(1800000);
    QMap<QString, double> events;
    while (!events.contains("ready") && process.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        watch.Sample();
        process.waitForFinished(20);
        events = ReadReport(report);
    }
    watch.Sample();
    if (!events.contains("ready")) {
        process.kill();
        process.waitForFinished();
        std::fputs(ReadFile(game + "/ovlauncher.log").constData(), stderr);
        stopServers();
        Fail("the launcher did not get the game ready");
        return std::nullopt;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    stopServers();
    QDir(root).removeRecursively();
    Figures figures;
    figures.shown = events.value("shown", -1);
    figures.firstSignal = events.value("first-signal", -1);
    figures.peakKiB = watch.Own();
    figures.helpersKiB = watch.Helpers();
    figures.ready = events.value("ready", -1);
    figures.rssKiB = watch.Rss();
    figures.anonKiB = watch.Anon();
    figures.fileKiB = watch.File();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int startRuns = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir folder;
    if (!folder.isValid())
        return Fail("no temporary folder");

    std::vector<Figures> launcher;
    for (const Install& install : kInstalls) {
        std::fprintf(stderr, "launcher_start_bench: installing the %s...\n", install.label);
        const std::optional<Figures> figures = MeasureInstall(install, folder.filePath("install"));
        if (!figures)
            return 1;
        launcher.push_back(*figures);
    }

    // The start: the launcher on the folder of the last install (its
    // publisher gone, so it finds no server once its window is up) and the
    // yardstick, alternately.
    const QString startRoot = folder.filePath("start");
    const QString game = startRoot + "/game";
    QDir().mkpath(game);
    if (!QFile::copy(OVLAUNCHER_PROGRAM, game + "/ovlauncher.exe") ||
        !QFile::copy(QStringLiteral(PAK_MODULE_FOLDER) + "/pak.dll", game + "/pak.dll"))
        return Fail("cannot lay out the launcher's folder");
    std::vector<double> launcherStarts;
    std::vector<Figures> minimal;
    for (int run = 0; run < startRuns; ++run) {
        const QString launcherReport = folder.filePath(QStringLiteral("start-%1.txt").arg(run));
        QProcessEnvironment environment = BaseEnvironment(startRoot);
        environment.insert("TAVRO_LAUNCH_TOKEN", kLaunchToken);
        environment.insert("TAVRO_INFO_SERVER_URL", "http://127.0.0.1:9/info/");
        environment.insert("TAVRO_AD_PAGE_URL", "http://127.0.0.1:9/ad/event.html");
        environment.insert("TAVRO_START_REPORT", launcherReport);
        QProcess started;
        started.setProcessEnvironment(environment);
        started.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        started.start(game + "/ovlauncher.exe", {kLaunchToken});
        if (!started.waitForStarted())
            return Fail("the launcher did not start");
        QDeadlineTimer deadline(60000);
        while (!ReadReport(launcherReport).contains("shown") && !deadline.hasExpired() &&
               !started.waitForFinished(10)) {
        }
        started.kill();
        started.waitForFinished();
        const double shown = ReadReport(launcherReport).value("shown", -1);
        if (shown < 0)
            return Fail("the launcher's window did not come up");
        launcherStarts.push_back(shown);

        const QString report = folder.filePath(QStringLiteral("minimal-%1.txt").arg(run));
        QProcess process;
        process.setProcessEnvironment(BaseEnvironment(folder.path()));
        process.start(MINIMAL_WINDOW_PROGRAM, {report});
        if (!process.waitForStarted())
            return Fail("the minimal window did not start");
        MemoryWatch watch(process.processId());
        while (!process.waitForFinished(20))
            watch.Sample();
        Figures figures;
        figures.shown = ReadReport(report).value("shown", -1);
        figures.peakKiB = watch.Own();
        figures.rssKiB = watch.Rss();
        figures.anonKiB = watch.Anon();
        figures.fileKiB = watch.File();
        minimal.push_back(figures);
    }
    std::sort(launcherStarts.begin(), launcherStarts.end());
    std::sort(minimal.begin(), minimal.end(),
              [](const Figures& a, const Figures& b) { return a.shown < b.shown; });
    const Figures& yardstick = minimal[minimal.size() / 2];
    Figures minimalPeak;
    for (const Figures& figures : minimal) {
        minimalPeak.rssKiB = std::max(minimalPeak.rssKiB, figures.rssKiB);
        minimalPeak.anonKiB = std::max(minimalPeak.anonKiB, figures.anonKiB);
        minimalPeak.fileKiB = std::max(minimalPeak.fileKiB, figures.fileKiB);
    }

    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const auto mib = [](qint64 kib) { return kib / 1024.0; };
    const double launcherShown = launcherStarts[launcherStarts.size() / 2];
    std::printf("launcher start on %s: process start to window up, %d starts of each, "
                "alternately\n",
                qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb", startRuns);
    std::printf("%-28s %9s %9s %9s %7s\n", "", "median", "fastest", "slowest", "ratio");
    std::printf("%-28s %9s %9s %9s %7s\n", "", "ms", "ms", "ms", "");
    std::printf("%-28s %9.1f %9.1f %9.1f %7.2f\n", "launcher", launcherShown,
                launcherStarts.front(), launcherStarts.back(),
                ratio(launcherShown, yardstick.shown));
    std::printf("%-28s %9.1f %9.1f %9.1f %7.2f\n\n", "minimal Qt window", yardstick.shown,
                minimal.front().shown, minimal.back().shown, 1.0);

    std::printf("launcher installing (minimal window beside it)\n");
    std::printf("%-28s %9s %9s %9s %9s %9s %9s %9s\n", "", "VmRSS", "RssAnon", "RssFile", "helpers",
                "install", "1st up", "1st sig.");
    std::printf("%-28s %9s %9s %9s %9s %9s %9s %9s\n", "", "MiB", "MiB", "MiB", "MiB", "s", "ms",
                "ms");
    for (std::size_t i = 0; i < launcher.size(); ++i) {
        const Figures& f = launcher[i];
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", kInstalls[i].label,
                    mib(f.rssKiB), mib(f.anonKiB), mib(f.fileKiB), mib(f.helpersKiB),
                    f.ready / 1000.0, f.shown, f.firstSignal);
    }
    std::printf("%-28s %9.1f %9.1f %9.1f %9s %9s %9s %9s\n", "minimal Qt window",
                mib(minimalPeak.rssKiB), mib(minimalPeak.anonKiB), mib(minimalPeak.fileKiB), "-",
                "-", "-", "-");
    std::printf("\nthe 2 GiB game against the 512 MiB one: VmRSS %+.1f %% (plain file calls), "
                "%+.1f %% (mapped files)\n",
                100.0 * (ratio(launcher[1].rssKiB, launcher[0].rssKiB) - 1.0),
                100.0 * (ratio(launcher[3].rssKiB, launcher[2].rssKiB) - 1.0));
    return 0;
}
