// The real mini downloader, started by a stand-in player (uid 65534 through
// setpriv) from a game folder of root's, with the stand-in pkexec for its
// folder writer: the player's command line holds a toolkit option that loads
// the player's files (a GTK module), and the display names a bus of the
// player's. The mini downloader is never restarted: in root's folder it
// stays the player's, and only its folder writer runs as root, without a
// display or a toolkit; the same start in a folder of the player's shows that
// the test reaches the player's toolkit.
#include "StandInPlayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using stand_in::kPlayer;

bool WaitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

class ElevatedToolkitTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        ASSERT_TRUE(stand_in::PreparePlayerRunFolder());
        ASSERT_TRUE(base_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(base_.path()).constData(), 0755), 0);
        pkexec_ = stand_in::InstallPkexec(base_.path());
        ASSERT_FALSE(pkexec_.isEmpty());
        for (const QString& folder :
             {Path("game"), Path("player"), Path("player/game"), Plugins()}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLAYER_MODULE), Module()));
        // The player's files, and the game folder of the player's.
        for (const QString& path : {Path("player"), Path("player/game"), Plugins(), Module()})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kPlayer, kPlayer), 0);
        const QByteArray authority = qgetenv("XAUTHORITY");
        if (!authority.isEmpty()) {
            ASSERT_TRUE(QFile::copy(QFile::decodeName(authority), Path("player/Xauthority")));
            ASSERT_EQ(
                ::chown(QFile::encodeName(Path("player/Xauthority")).constData(), kPlayer, kPlayer),
                0);
        }
    }

    QString Path(const QString& name) const { return base_.filePath(name); }
    QString Plugins() const { return Path("player/plugins"); }
    QString Module() const { return Plugins() + "/libx.so"; }
    // Written by the module when a process of `uid` loads it.
    QString LoadedBy(uid_t uid) const { return Path("player/loaded-by-") + QString::number(uid); }

    static bool WriteFile(const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    // Lays out `folder` as a game folder with `program` in it under `name`,
    // owned by `owner`.
    void LayOut(const QString& folder, const QString& program, const QString& name, uid_t owner) {
        const QString target = folder + "/" + name;
        ASSERT_TRUE(QFile::copy(program, target));
        const QByteArray path = QFile::encodeName(target);
        ASSERT_EQ(::chown(path.constData(), owner, owner), 0);
        ASSERT_EQ(::chmod(path.constData(), 0755), 0);
    }

    QProcessEnvironment PlayerEnvironment(bool display) const {
        QProcessEnvironment environment;
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (own.contains(name))
                environment.insert(name, own.value(name));
        // Qt WebEngine's own objects are freed with a size of their base class.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS", "detect_leaks=0") +
                                               ":new_delete_type_mismatch=0");
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("TAVRO_PKEXEC_PATH", pkexec_);
        environment.insert("TAVRO_TEST_BOXES", Path("player/boxes.jsonl"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
        if (display) {
            environment.insert("DISPLAY", own.value("DISPLAY"));
            if (QFile::exists(Path("player/Xauthority")))
                environment.insert("XAUTHORITY", Path("player/Xauthority"));
        }
        return environment;
    }

    // Runs `program` as the player to its end; its exit code, -1 when it did
    // not end.
    static int RunAsPlayer(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("/usr/bin/setpriv"),
                      stand_in::AsPlayer(QStringList{program} + arguments));
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir base_;
    QString pkexec_;
};

TEST_F(ElevatedToolkitTest, RootsToolkitTakesNoOptionFromThePlayer) {
    // No program with a toolkit runs as root: the launcher and the installer
    // never did, and the mini downloader in root's folder stays the player's
    // (its folder writer, beside it, has no toolkit). No display lets it get
    // further than its toolkit's start.
    const struct {
        const char* name;
        const char* program;
        QStringList arguments;
    } cases[] = {
        {"tavro2.exe", FETCHLET_PROGRAM, {"--gtk-module=" + Module(), "Tv2Run"}},
    };
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVWRITER_PROGRAM), Path("game/ovwriter")));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("game/ovwriter")).constData(), 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QProcessEnvironment environment = PlayerEnvironment(false);
        const QString folders[] = {Path("player/game/") + c.name, Path("game/") + c.name};
        LayOut(Path("player/game"), c.program, c.name, kPlayer);
        LayOut(Path("game"), c.program, c.name, 0);
        // The player's own copy, in the player's folder, takes the option:
        // the test reaches the toolkit.
        RunAsPlayer(folders[0], c.arguments, environment);
        EXPECT_TRUE(QFile::exists(LoadedBy(kPlayer)))
            << "the player's toolkit did not take the option: the test shows nothing";
        QFile::remove(LoadedBy(kPlayer));
        // In root's folder the program is the player's all the same.
        RunAsPlayer(folders[1], c.arguments, environment);
        EXPECT_FALSE(QFile::exists(LoadedBy(0))) << "root loaded the player's module";
        EXPECT_TRUE(QFile::exists(LoadedBy(kPlayer)))
            << "the program's toolkit was not the player's";
        for (const QString& file : {LoadedBy(0), LoadedBy(kPlayer), folders[0], folders[1]})
            QFile::remove(file);
    }
}

// An X server of the test's own (the bus its root window names reaches no
// other test), as the player's session: it names an accessibility bus that
// runs a program of the player's. The mini downloader in root's folder runs
// its GTK as the player, whose own bus that is; no process of root's
// connects to it.
TEST_F(ElevatedToolkitTest, RootsGtkConnectsToNoBusTheDisplayNames) {
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.waitForStarted()) << "no Xvfb";
    ASSERT_TRUE(WaitUntil([&] {
        server.waitForReadyRead(100);
        return server.canReadLine();
    }));
    const QByteArray display = ":" + server.readLine().trimmed();
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        server.waitForFinished();
    });
    Display* connection = ::XOpenDisplay(display.constData());
    ASSERT_NE(connection, nullptr);
    // A window that goes while it is looked at is not a failure.
    ::XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto closeConnection = qScopeGuard([&] { ::XCloseDisplay(connection); });

    const QString bus = Path("player/bus.sh");
    ASSERT_TRUE(WriteFile(bus, "#!/bin/sh\nid -u > \"$0.ran-by-$(id -u)\"\n"));
    ASSERT_EQ(::chown(QFile::encodeName(bus).constData(), kPlayer, kPlayer), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(bus).constData(), 0755), 0);
    const QByteArray address = "unixexec:path=" + QFile::encodeName(bus);
    ::XChangeProperty(connection, DefaultRootWindow(connection),
                      ::XInternAtom(connection, "AT_SPI_BUS", False), XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(address.constData()),
                      static_cast<int>(address.size()));
    ::XSync(connection, False);

    QProcessEnvironment environment = PlayerEnvironment(false);
    environment.insert("DISPLAY", QString::fromLatin1(display));
    LayOut(Path("player/game"), FETCHLET_PROGRAM, "tavro2.exe", kPlayer);
    LayOut(Path("game"), FETCHLET_PROGRAM, "tavro2.exe", 0);
    // The folder writer beside it, root's as the rest.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVWRITER_PROGRAM), Path("game/ovwriter")));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("game/ovwriter")).constData(), 0755), 0);
    // Past its toolkit's start the mini downloader shows a window, and keeps
    // one (its dialog, or a box that tells its list cannot be fetched from
    // the closed address of the build): it is ended there.
    const auto shown = [&] {
        Window root = 0;
        Window parent = 0;
        Window* windows = nullptr;
        unsigned int count = 0;
        if (::XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &windows,
                         &count) == 0)
            return false;
        bool viewable = false;
        for (unsigned int i = 0; i < count && !viewable; ++i) {
            XWindowAttributes attributes{};
            viewable = ::XGetWindowAttributes(connection, windows[i], &attributes) != 0 &&
                       attributes.map_state == IsViewable;
        }
        ::XFree(windows);
        return viewable;
    };
    {
        // The player's own copy, in the player's folder.
        QProcess player;
        player.setProcessEnvironment(environment);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(QStringLiteral("/usr/bin/setpriv"),
                     stand_in::AsPlayer({Path("player/game/tavro2.exe")}));
        EXPECT_TRUE(WaitUntil(shown));
        player.kill();
        player.waitForFinished();
        EXPECT_TRUE(QFile::exists(bus + ".ran-by-65534"))
            << "the player's GTK did not connect to the bus: the test shows nothing";
    }
    QFile::remove(bus + ".ran-by-65534");
    const QString prompts = Path("player/prompts.txt");
    environment.insert("TAVRO_TEST_PKEXEC_RECORD", prompts);
    QProcess player;
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral("/usr/bin/setpriv"), stand_in::AsPlayer({Path("game/tavro2.exe")}));
    ASSERT_TRUE(player.waitForStarted());
    const bool started = WaitUntil(shown);
    player.kill();
    EXPECT_TRUE(player.waitForFinished(60000));
    ASSERT_TRUE(started) << "the mini downloader did not get past its toolkit's start";
    QFile record(prompts);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << "the folder writer was not started";
    EXPECT_TRUE(record.readAll().endsWith("/ovwriter launcher\n"));
    EXPECT_TRUE(QFile::exists(bus + ".ran-by-65534")) << "the window is not the player's";
    EXPECT_FALSE(QFile::exists(bus + ".ran-by-0")) << "root ran the bus the display names";
}

} // namespace
