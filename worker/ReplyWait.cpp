#include "worker/ReplyWait.h"

void ReplyWait::WakeWorker(quint32 answer) {
    QWriteLocker locker(&m_lock);
    m_answer = answer;
    m_waiting = false;
    m_condition.wakeAll();
}
