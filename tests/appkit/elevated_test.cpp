// The elevated copy (root started through pkexec, PKEXEC_UID naming the
// player) renders no web page and hands nothing to the player's desktop.
#include "appkit/Desktop.h"
#include "appkit/WebView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

// Stands in for the desktop: records every address handed to it.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    // Makes QDesktopServices::openUrl call the open slot for these three schemes instead of
    // starting a desktop program.
    DesktopRecorder() {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unregisters the schemes so that no later openUrl reaches a destroyed recorder.
    ~DesktopRecorder() override {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

class ElevatedCopy : public testing::Test {
protected:
    // Skips unless the process runs as root, and remembers whether PKEXEC_UID was set and to what,
    // since the tests change it.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the elevated copy is root";
        saved_ = qEnvironmentVariableIsSet("PKEXEC_UID") ? std::optional(qgetenv("PKEXEC_UID"))
                                                         : std::nullopt;
    }
    // Restores PKEXEC_UID as it was found, unsetting it if it was absent.
    void TearDown() override {
        if (saved_)
            qputenv("PKEXEC_UID", *saved_);
        else
            qunsetenv("PKEXEC_UID");
    }
    static void Elevated(bool elevated) {
        if (elevated)
            qputenv("PKEXEC_UID", "65534");
        else
            qunsetenv("PKEXEC_UID");
    }

private:
    std::optional<QByteArray> saved_;
};

// The web engine's helper processes that are children of this one.
int EngineProcesses() {
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray text = stat.readAll();
        // The command name may hold spaces or ')', so the fields are split after the last ')':
        // fields[0] is the state and fields[1] the parent pid. For example, "42 (QtWebEngineProc)
        // S 7 ..." gives "S" and "7", and 7 is compared with getpid().
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.contains("(QtWebEngine") && fields.size() > 1 &&
            fields[1].toLongLong() == ::getpid())
            ++count;
    }
    return count;
}

TEST_F(ElevatedCopy, StartsNoWebEngine) {
    Elevated(true);
    for (const appkit::LinkPolicy policy :
         {appkit::LinkPolicy::ExternalLinksToDesktop, appkit::LinkPolicy::AllLinksToDesktop}) {
        appkit::WebView view(policy);
        // The address need not answer: no engine may start, so nothing loads it.
        view.load(QUrl(QStringLiteral("http://127.0.0.1:9/ad/event.html?event=1")));
        view.show();
        // What the area's first drawing asks for.
        view.StartEngine();
        // Lets any start queued by StartEngine run before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(view.EngineStarted());
        EXPECT_EQ(view.Engine(), nullptr);
        // No child widget at all means no engine view was put into the area.
        EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
    }
    // Counted after both policies, so a helper process left by either one would show.
    EXPECT_EQ(EngineProcesses(), 0);
}

TEST_F(ElevatedCopy, HandsNothingToTheDesktop) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUrl link(QStringLiteral("https://127.0.0.1:9/event.html"));
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        Elevated(elevated);
        DesktopRecorder desktop;
        // Each helper reports whether it handed the address on: false when elevated, true
        // otherwise.
        EXPECT_EQ(appkit::OpenOnDesktop(link), !elevated);
        EXPECT_EQ(appkit::OpenFolderOnDesktop(folder.path()), !elevated);
        // When not elevated, the recorder sees the link first and then the folder as a file URL.
        if (elevated)
            EXPECT_TRUE(desktop.opened.isEmpty());
        else
            EXPECT_EQ(desktop.opened, (QList<QUrl>{link, QUrl::fromLocalFile(folder.path())}));
    }
}

} // namespace

#include "elevated_test.moc"
