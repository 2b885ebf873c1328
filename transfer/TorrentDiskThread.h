#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread that runs the disk jobs it is given, in the order given. Once
// stopped, jobs run at once on the caller's thread, so nothing given late is
// lost.
class TorrentDiskThread {
public:
    TorrentDiskThread();
    ~TorrentDiskThread();
    TorrentDiskThread(const TorrentDiskThread&) = delete;
    TorrentDiskThread& operator=(const TorrentDiskThread&) = delete;

    void Post(std::function<void()> job);

    // Runs `job` on the thread behind everything given before it and returns
    // when it is done; what it throws is thrown here.
    void Run(const std::function<void()>& job);

    // The thread runs what was given, then ends; returns at once.
    void RequestStop();

    // Runs what was given, then ends the thread and returns when it has.
    void Stop();

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    bool m_stopped = false;
    std::thread m_thread;
};
