#pragma once

#include <QReadWriteLock>
#include <QWaitCondition>
#include <QtGlobal>

#include <functional>

// A window's wait record. The worker arms it, emits its question and sleeps
// on it; the window leaves the player's answer in it and wakes the worker.
class ReplyWait {
public:
    ReplyWait() = default;
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

    // Window side: store the answer (the standard button chosen, 0 when the
    // box offers no choice) and release a waiting worker.
    void WakeWorker(quint32 answer);

    // For tests: `probe` runs at each release, on the releasing thread under
    // the record's lock, before the worker can go on.
    void SetReleaseProbe(std::function<void()> probe);

private:
    friend class LauncherThread;

    bool m_waiting = false;
    quint32 m_answer = 0;
    QReadWriteLock m_lock;
    QWaitCondition m_condition;
    std::function<void()> m_releaseProbe;
};
