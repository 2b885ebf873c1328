/*
 * Runs jobs one at a time on one worker thread, in order, from a deque guarded by the mutex and
 * woken by the condition variable. Run posts a job and waits on a promise, rethrowing what the job
 * threw. After a stop request the loop drains the queue and then marks itself stopped, so later
 * Posts run on the caller.
 */
#include "transfer/TorrentDiskThread.h"

#include <exception>
#include <future>
#include <pthread.h>
#include <utility>

// m_thread is declared last, so the mutex, condition and deque are built before Loop starts using
// them.
TorrentDiskThread::TorrentDiskThread() : m_thread([this] { Loop(); }) {}

TorrentDiskThread::~TorrentDiskThread() {
    Stop();
}

void TorrentDiskThread::Post(std::function<void()> job) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_stopped) {
            m_jobs.push_back(std::move(job));
            lock.unlock();
            m_wake.notify_one();
            return;
        }
    }
    job();
}

void TorrentDiskThread::Run(const std::function<void()>& job) {
    // On the worker itself, posting and waiting would deadlock, since the job could run only after
    // this one returns.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        job();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    Post([&job, &done] {
        try {
            job();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void TorrentDiskThread::RequestStop() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
}

void TorrentDiskThread::Stop() {
    RequestStop();
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id())
        m_thread.join();
}

void TorrentDiskThread::Loop() {
    pthread_setname_np(pthread_self(), "torrent disk");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // The queue is empty here only when stopping, so every queued job has run before the
        // thread ends.
        if (m_jobs.empty()) {
            m_stopped = true;
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}
