// worker_file_remove_child <file>
//
// Removes <file> as the worker removes a file (util::RemoveFileForce). Exit
// code 0 when it was removed, 1 for a bad command line, 2 when it was kept
// (another program holds it, or it cannot be removed), 3 when it was missing.
#include "worker/FileUtil.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 1;
    }
    switch (util::RemoveFileForce(QString::fromLocal8Bit(argv[1]))) {
    case util::RemoveDone:
        return 0;
    case util::RemoveFailed:
        return 2;
    case util::RemoveMissing:
        return 3;
    }
    return 2;
}
