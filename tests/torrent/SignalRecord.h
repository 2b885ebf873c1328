/*
 * Connects each worker signal to a lambda owned by a private QObject context, using direct
 * connections. Each lambda appends a line to a mutex-guarded list on the emitting thread, while
 * the test thread reads copies through Events, Values and Passes. SigCountText also bumps a pass
 * counter, which WaitForPasses polls.
 */
#pragma once

#include "worker/LauncherThread.h"
#include "worker/ReplyWait.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Everything a worker signals, in order, as lines such as "count 1/3" or
// "label a 다운로드중 ". Recorded on the worker's thread as it happens. A
// disk-space question is answered at once, as a window would.
class SignalRecord {
public:
    // `wait` is captured by reference, so it must outlive every disk-space signal the worker
    // sends.
    SignalRecord(LauncherThread& worker, ReplyWait& wait) {
        const auto direct = Qt::DirectConnection;
        // Builds a slot that records a string signal under the given kind; `kind` is always a
        // literal here, so keeping the pointer in the lambda stays valid.
        const auto text = [this](const char* kind) {
            return [this, kind](const QString& value) { Add(kind, value.toStdString()); };
        };
        QObject::connect(&worker, &LauncherThread::SigLog, &m_context, text("log"), direct);
        QObject::connect(&worker, &LauncherThread::SigError, &m_context, text("error"), direct);
        QObject::connect(&worker, &LauncherThread::SigMessageLabel, &m_context, text("label"),
                         direct);
        QObject::connect(&worker, &LauncherThread::SigDownloadLabel, &m_context, text("dlabel"),
                         direct);
        QObject::connect(&worker, &LauncherThread::SigTorrentInfo, &m_context, text("info"),
                         direct);
        QObject::connect(&worker, &LauncherThread::SigTorrentPeer, &m_context, text("peer"),
                         direct);
        // qOverload picks between the QString and qint64 forms of SigBps, which are recorded as
        // different kinds.
        QObject::connect(&worker, qOverload<QString>(&LauncherThread::SigBps), &m_context,
                         text("bpstext"), direct);
        QObject::connect(
            &worker, qOverload<qint64>(&LauncherThread::SigBps), &m_context,
            [this](qint64 rate) { Add("bps", std::to_string(rate)); }, direct);
        QObject::connect(
            &worker, qOverload<float>(&LauncherThread::SigDownloadProgress), &m_context,
            [this](float ratio) { Add("progress", QString::number(ratio).toStdString()); }, direct);
        QObject::connect(
            &worker, qOverload<float>(&LauncherThread::SigCountProgress), &m_context,
            [this](float ratio) { Add("countprogress", QString::number(ratio).toStdString()); },
            direct);
        // Each count report is taken as one polling pass.
        QObject::connect(
            &worker, &LauncherThread::SigCountText, &m_context,
            [this](int count, int max) {
                Add("count", std::to_string(count) + "/" + std::to_string(max));
                // Locked separately, after Add has released the mutex, because std::mutex is not
                // recursive.
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_passes;
            },
            direct);
        QObject::connect(
            &worker, &LauncherThread::SigWarningDiskFreeSpace, &m_context,
            [this, &wait](double need) {
                // Written with no decimals, so a need of 1536.7 is recorded as "disk 1537".
                Add("disk", QString::number(need, 'f', 0).toStdString());
                // Answers at once, so the worker does not block waiting for a window that is not
                // there.
                wait.WakeWorker(0);
            },
            direct);
    }

    // Returns a copy, so the caller can read it while the worker keeps appending.
    std::vector<std::string> Events() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    // The values of the events of one kind, in order.
    std::vector<std::string> Values(const std::string& kind) const {
        std::vector<std::string> values;
        // The trailing space keeps "count" from matching "countprogress" lines.
        const std::string prefix = kind + " ";
        for (const std::string& event : Events()) {
            if (event.rfind(prefix, 0) == 0)
                values.push_back(event.substr(prefix.size()));
        }
        return values;
    }

    int Passes() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_passes;
    }

    // Waits until `more` further polling passes have been reported.
    bool WaitForPasses(int more, std::chrono::seconds limit = std::chrono::seconds(30)) const {
        // Counted from the passes already seen at the call, so earlier passes do not satisfy the
        // wait.
        const int target = Passes() + more;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Passes() < target) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    void Add(const char* kind, const std::string& value) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::string(kind) + " " + value);
    }

    // Context of every connection: destroying it with the record disconnects them all.
    QObject m_context;
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    int m_passes = 0;
};
