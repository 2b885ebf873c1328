// The yardstick of the launcher start bench: the smallest Qt Widgets window
// of the launcher's size. Writes "shown <ms since start>" to the file given
// as its argument once the window is up, stays a moment and ends.
#include "platform/ProcessUptime.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString report = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QWidget window;
    window.resize(783, 557);
    window.show();
    QTimer::singleShot(0, [&] {
        QFile file(report);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write("shown " +
                       QByteArray::number(platform::MillisecondsSinceProcessStart(), 'f', 1) +
                       '\n');
    });
    QTimer::singleShot(1500, &application, &QApplication::quit);
    return application.exec();
}
