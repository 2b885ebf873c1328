#pragma once

#include <QDir>

#include <string>

class LauncherThread;
class ReplyWait;
class WriterEventSender;
class WriterHost;

// Serves the player's commands to the folder writer's worker until the
// player's input ends: closed, or anything that is not a command
// (WriterCommandReader). Then a run still going on is aborted as the
// window's abort does (the resume point stays) and waited for.
class WriterServer {
public:
    WriterServer(int inputFd, const QDir& folder, LauncherThread& worker, ReplyWait& wait,
                 WriterHost& host, WriterEventSender& sender);

    // Why the serving ended.
    std::string Serve();

private:
    const int m_inputFd;
    const QDir m_folder;
    LauncherThread& m_worker;
    ReplyWait& m_wait;
    WriterHost& m_host;
    WriterEventSender& m_sender;
};
