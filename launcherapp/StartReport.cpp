/*
 * In test builds, records start-up timing marks in the file named by TAVRO_START_REPORT. Watch
 * connects to the window's worker, and each event appends one line through Append, which reopens
 * the file every time. In other builds Watch does nothing.
 */
#include "launcherapp/StartReport.h"

#include "launcherapp/LauncherWindow.h"
#include "platform/ProcessUptime.h"

#include <QFile>
#include <QTimer>

#include <memory>

namespace start_report {

#ifdef TAVRO_TEST_BUILD
namespace {

void Append(const QString& path, const char* event) {
    QFile file(path);
    // Opening in append mode for each event keeps the earlier lines; if the open fails, that line
    // is lost.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray(event) + ' ' +
                   QByteArray::number(platform::MillisecondsSinceProcessStart(), 'f', 1) + '\n');
}

} // namespace
#endif

void Watch(ovlauncher& window) {
#ifdef TAVRO_TEST_BUILD
    const QString path = qEnvironmentVariable("TAVRO_START_REPORT");
    if (path.isEmpty())
        return;
    // A zero-delay timer fires only once the event loop processes events, so "shown" is logged
    // after the loop starts.
    QTimer::singleShot(0, &window, [path] { Append(path, "shown"); });
    // The flag is shared by every copy of the lambda, one per connection, so "first-signal" is
    // written once across all connected signals.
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
    // This also calls mark, so a ready signal that arrives first counts as the first signal too;
    // "ready" has its own once-only flag.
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
