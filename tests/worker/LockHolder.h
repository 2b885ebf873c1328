#pragma once

// Another program that holds a file's lock, as a second worker writing it or
// the engine module reading it would: a child process opens the file, takes
// the lock and keeps it until the holder is released or destroyed. On NFS,
// every program's flock is kept as a byte-range lock on the whole file
// (Keeping::ByteRange), as the flock stand-in's "nfs" mode keeps it.

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class LockHolder {
public:
    enum class Kind { Writer, Reader };
    enum class Keeping { Flock, ByteRange };

    // Returns once the child holds the lock (Held()), or has failed to take it.
    LockHolder(const QString& path, Kind kind, Keeping keeping = Keeping::Flock) {
        const QByteArray name = QFile::encodeName(path);
        const int lock = kind == Kind::Writer ? LOCK_EX : LOCK_SH;
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes for the lock holder";
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only what this file needs stays open: a descriptor of the test
            // process would otherwise keep its own lock for as long as this
            // child lives.
            const int keepLow = std::min(ready[1], release[0]);
            const int keepHigh = std::max(ready[1], release[0]);
            ::close_range(3, keepLow - 1, 0);
            ::close_range(keepLow + 1, keepHigh - 1, 0);
            ::close_range(keepHigh + 1, UINT_MAX, 0);
            const bool byteRange = keeping == Keeping::ByteRange;
            // A byte-range lock of a writer needs a descriptor open for writing.
            const int fd =
                ::open(name.constData(),
                       (byteRange && kind == Kind::Writer ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
            struct flock range {};
            range.l_type = kind == Kind::Writer ? F_WRLCK : F_RDLCK;
            range.l_whence = SEEK_SET; // from the first byte to the end
            const bool taken = fd >= 0 && (byteRange ? ::fcntl(fd, F_OFD_SETLK, &range) == 0
                                                     : ::flock(fd, lock | LOCK_NB) == 0);
            const char held = taken ? '1' : '0';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            // Held until the test closes its end of the pipe.
            char byte = 0;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        if (m_pid < 0) {
            ::close(ready[0]);
            ADD_FAILURE() << "the lock holder did not start";
            return;
        }
        pollfd wait{ready[0], POLLIN, 0};
        char held = '0';
        if (::poll(&wait, 1, 20000) == 1 && ::read(ready[0], &held, 1) == 1)
            m_held = held == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return m_held; }

    // Ends the child, and with it the lock.
    void Release() {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        m_held = false;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};
