// tavro2main: the sample game's client. It shows and prints the version it
// carries and the arguments the launcher started it with.
//
// Environment (tests and the demo):
//   TAVRO_SAMPLE_CLIENT_RECORD=FILE  once the window is shown, write what the
//                                    client got to FILE as JSON
//   TAVRO_SAMPLE_CLIENT_QUIT_MS=N    close the window N ms after it is shown

#include "ClientWindow.h"
#include "StartRecord.h"
#include "platform/FileVersion.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    // The arguments as the launcher gave them, before Qt takes its own options.
    StartRecord record;
    for (int i = 1; i < argc; ++i)
        record.arguments << QString::fromLocal8Bit(argv[i]);
    record.folder = QDir::currentPath();

    QApplication application(argc, argv);
    if (const auto version = platform::ReadFileVersion(QCoreApplication::applicationFilePath()))
        record.version = version->toText();
    std::fputs(qPrintable(record.ToText()), stdout);
    std::fflush(stdout);

    ClientWindow window(record);
    window.show();

    const QString recordPath = qEnvironmentVariable("TAVRO_SAMPLE_CLIENT_RECORD");
    if (!recordPath.isEmpty()) {
        // Written once the event loop runs, that is once the window is up.
        QTimer::singleShot(0, &window, [&record, recordPath] {
            QString error;
            if (!record.WriteJson(recordPath, &error))
                std::fprintf(stderr, "tavro2main: cannot write %s: %s\n", qPrintable(recordPath),
                             qPrintable(error));
        });
    }
    bool ok = false;
    const int quitMs = qEnvironmentVariableIntValue("TAVRO_SAMPLE_CLIENT_QUIT_MS", &ok);
    if (ok && quitMs >= 0)
        QTimer::singleShot(quitMs, &window, &QWidget::close);
    return application.exec();
}
