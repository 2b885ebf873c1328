#include "launcherapp/StartReport.h"

#include "launcherapp/LauncherWindow.h"

#include <QFile>
#include <QTimer>

#include <ctime>
#include <memory>
#include <unistd.h>

namespace start_report {

double MillisecondsSinceStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = stat.readAll();
    // Field 22 (start time in clock ticks since boot) counts from after the
    // command name, which may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1.0;
    const double startSeconds = fields[19].toDouble() / static_cast<double>(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
            startSeconds) *
           1000.0;
}

#ifdef TAVRO_TEST_BUILD
namespace {

void Append(const QString& path, const char* event) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray(event) + ' ' + QByteArray::number(MillisecondsSinceStart(), 'f', 1) +
                   '\n');
}

} // namespace
#endif

void Watch(ovlauncher& window) {
#ifdef TAVRO_TEST_BUILD
    const QString path = qEnvironmentVariable("TAVRO_START_REPORT");
    if (path.isEmpty())
        return;
    QTimer::singleShot(0, &window, [path] { Append(path, "shown"); });
    auto first = std::make_shared<bool>(true);
    const auto mark = [path, first] {
        if (*first) {
            *first = false;
            Append(path, "first-signal");
        }
    };
    LauncherThread* worker = &window.Worker();
    QObject::connect(worker, &LauncherThread::SigTrace, &window, mark);
    QObject::connect(worker, &LauncherThread::SigLog, &window, mark);
    QObject::connect(worker, &LauncherThread::SigMessageLabel, &window, mark);
    QObject::connect(worker, qOverload<float>(&LauncherThread::SigCountProgress), &window, mark);
    QObject::connect(worker, &LauncherThread::SigError, &window, mark);
    QObject::connect(worker, &LauncherThread::SigExecMiniLauncher, &window, mark);
    auto ready = std::make_shared<bool>(true);
    QObject::connect(worker, &LauncherThread::SigGameReady, &window, [path, ready, mark] {
        mark();
        if (*ready) {
            *ready = false;
            Append(path, "ready");
        }
    });
#else
    Q_UNUSED(window);
#endif
}

} // namespace start_report
