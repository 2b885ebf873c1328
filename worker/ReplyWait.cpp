/*
 * Window side of the wait record: under the write lock it runs any probe, then stores the answer,
 * clears the waiting flag and wakes all sleepers.
 */
#include "worker/ReplyWait.h"

#include <utility>

void ReplyWait::WakeWorker(quint32 answer) {
    QWriteLocker locker(&m_lock);
    if (m_releaseProbe)
        m_releaseProbe();
    m_answer = answer;
    m_waiting = false;
    m_condition.wakeAll();
}

void ReplyWait::SetReleaseProbe(std::function<void()> probe) {
    QWriteLocker locker(&m_lock);
    m_releaseProbe = std::move(probe);
}
