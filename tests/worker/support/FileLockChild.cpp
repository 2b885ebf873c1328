// worker_file_lock_child <file>
//
// Writes <file> twice through the worker's locks, as a copy out of a pak
// does, then shares it for reading, as a check does. Exit code 0 when all
// three succeeded, 1 for a bad command line, 2 when a write was refused
// (the reason on the standard error), 3 when the read was refused.
#include "worker/FileLock.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    for (const char* text : {"first write\n", "second write\n"}) {
        QFile file(path);
        QString reason;
        if (!filelock::OpenForWriting(file, &reason)) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(reason));
            return 2;
        }
        if (file.write(text) < 0 || !file.flush()) {
            std::fprintf(stderr, "not written: %s\n", qPrintable(file.errorString()));
            return 2;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !filelock::ShareForReading(file)) {
        std::fprintf(stderr, "the read was refused\n");
        return 3;
    }
    return 0;
}
