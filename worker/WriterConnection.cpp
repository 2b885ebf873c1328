/*
 * Starts the root-only folder writer through pkexec, wires one-way socket pairs to its standard
 * input and output, and reads its first frame to choose Ready, Refused or NotWritable. Open runs a
 * fixed order: resolve the folder, check the writer's path, find pkexec, make the channels, spawn,
 * close the child's ends here, then read the first frame. On any failure it closes both of this
 * side's ends before waiting for pkexec. Afterwards Send and CloseInput share sendMutex_, so
 * writes from several threads never interleave. The destructor closes, then waits only when pid_
 * is positive; Adopt and PassedOn leave pid_ at -1.
 */
#include "worker/WriterConnection.h"

#include "platform/PlainLog.h"
#include "platform/RootOnlyPath.h"
#include "worker/WriterFields.h"
#include "worker/WriterFrame.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment, which PkexecEnvironment copies.
extern char** environ;

namespace writer {

namespace {

// The connection logs to standard error in every program: it is linked by
// programs with Qt and without.
const platform::PlainLogCategory kLog{"tavro.writer"};

// In a build with TAVRO_TEST_BUILD, a non-empty TAVRO_PKEXEC_PATH replaces the compiled-in path;
// an empty value is ignored.
std::string PkexecPath() {
#ifdef TAVRO_TEST_BUILD
    if (const char* path = std::getenv("TAVRO_PKEXEC_PATH"); path && *path)
        return path;
#endif
    return TAVRO_PKEXEC_PATH;
}

// Accepts only an absolute path to a regular file this process may execute. An empty or relative
// path is refused before any system call is made, and stat follows links, so a link to such a file
// passes.
bool IsProgramFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// What pkexec gets of our environment: everything but the display. pkexec
// clears the environment of the program it runs itself; what it needs for
// itself (the session's bus, the terminal) stays.
std::vector<std::string> PkexecEnvironment() {
    // Each prefix ends in '=', so only those exact names match: "DISPLAY=:0" is dropped, while
    // "DISPLAYX=1" stays.
    constexpr std::string_view kDisplay[] = {"DISPLAY=", "XAUTHORITY=", "WAYLAND_DISPLAY="};
    std::vector<std::string> environment;
    // A null environ yields an empty environment rather than a crash.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        bool display = false;
        for (const std::string_view prefix : kDisplay)
            display = display || variable.starts_with(prefix);
        if (!display)
            environment.emplace_back(variable);
    }
    return environment;
}

WriterOpening Outcome(WriterOpening::Outcome outcome, std::string reason) {
    return {outcome, std::move(reason)};
}

// How a writer that ended before it was ready went, from pkexec's wait
// status: pkexec ends with 126 when the player dismissed or failed the
// authentication, with 127 when the system refused it or the program could
// not be run; any other end is the writer's own.
WriterOpening EndedBeforeReady(int waitStatus, const std::string& readReason) {
    // A signal death gives -1 here, so neither 126 nor 127 can match and the signal number is
    // reported instead.
    const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (code == 126)
        return Outcome(WriterOpening::Refused,
                       "pkexec: the authentication was dismissed or failed (exit 126)");
    if (code == 127)
        return Outcome(WriterOpening::Refused,
                       "pkexec: not authorized, or the program could not be run (exit 127)");
    // For example, exit 3 after the writer closed gives "the folder writer ended with code 3
    // before it was ready (the other side closed)".
    const std::string end = WIFSIGNALED(waitStatus)
                                ? "signal " + std::to_string(WTERMSIG(waitStatus))
                                : "code " + std::to_string(code);
    return Outcome(WriterOpening::Refused, "the folder writer ended with " + end +
                                               " before it was ready (" + readReason + ")");
}

// A pair of connected sockets for one direction: [0] reads, [1] writes.
bool MakeChannel(platform::UniqueFd (&ends)[2]) {
    int fds[2];
    // SOCK_CLOEXEC keeps the four descriptors out of other programs this process starts. The dup2
    // onto descriptors 0 and 1 in the spawn clears that flag on the child's copies.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    // Shutting down the unused direction makes each pair one-way, so a side that writes the wrong
    // way gets an error rather than a silent channel.
    ends[0].reset(fds[0]);
    ends[1].reset(fds[1]);
    ::shutdown(fds[0], SHUT_WR);
    ::shutdown(fds[1], SHUT_RD);
    return true;
}

} // namespace

WriterConnection::WriterConnection(pid_t pid, platform::UniqueFd fromWriter,
                                   platform::UniqueFd toWriter)
    : pid_(pid), fromWriter_(std::move(fromWriter)), toWriter_(std::move(toWriter)) {}

// pid -1: this connection neither waits for nor logs the end of a writer it did not start.
std::unique_ptr<WriterConnection> WriterConnection::Adopt(platform::UniqueFd fromWriter,
                                                          platform::UniqueFd toWriter) {
    return std::unique_ptr<WriterConnection>(
        new WriterConnection(-1, std::move(fromWriter), std::move(toWriter)));
}

std::unique_ptr<WriterConnection> WriterConnection::Open(const std::string& gameFolder,
                                                         const std::string& job,
                                                         WriterOpening* opening) {
    // Logs the reason, stores it in *opening, which must not be null, and yields the null result.
    auto refuse = [opening](WriterOpening::Outcome outcome, std::string reason) {
        platform::PlainLogWrite(kLog, "warning", "the folder writer does not run: %s",
                                reason.c_str());
        *opening = Outcome(outcome, std::move(reason));
        return nullptr;
    };
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts once. The root-only check and pkexec's argument
    // both use this same resolved string.
    if (!::realpath(gameFolder.c_str(), resolved))
        return refuse(WriterOpening::NotWritable,
                      "cannot resolve " + gameFolder + ": " + std::strerror(errno));
    const std::string program = std::string(resolved) + "/" + kProgramName;
    if (std::string why = platform::WhyResolvedPathNotRootOnly(program); !why.empty())
        return refuse(WriterOpening::NotWritable, std::move(why));
    const std::string pkexec = PkexecPath();
    // A missing pkexec is Refused rather than NotWritable: the folder itself was not judged.
    if (!IsProgramFile(pkexec))
        return refuse(WriterOpening::Refused, "pkexec not found (" + pkexec + ")");

    platform::UniqueFd toWriter[2];
    platform::UniqueFd fromWriter[2];
    if (!MakeChannel(toWriter) || !MakeChannel(fromWriter))
        return refuse(WriterOpening::Refused,
                      std::string("cannot make the writer's channels: ") + std::strerror(errno));

    // In the child, the channel ends become standard input and output, then every descriptor from
    // 3 up is closed; standard error stays.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, toWriter[0].get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fromWriter[1].get(), STDOUT_FILENO);
    // No other descriptor of the player's program reaches pkexec.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with no blocked signals and every disposition at its default, whatever this
    // process blocks or ignores.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv points into these strings, so `arguments` must stay unchanged until posix_spawn
    // returns; the same holds for `environment` and envp.
    std::vector<std::string> arguments{pkexec, program, job};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = PkexecEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, which is why strerror takes
    // `spawned` below.
    const int spawned =
        ::posix_spawn(&pid, pkexec.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return refuse(WriterOpening::Refused,
                      "cannot start pkexec: " + std::string(std::strerror(spawned)));
    // Dropping the child's ends here matters: the writer's end can only show as end of file on
    // fromWriter[0] once no copy of its write end stays open in this process.
    toWriter[0].reset();
    fromWriter[1].reset();
    platform::PlainLogWrite(kLog, "info", "started %s %s %s (process %d)", pkexec.c_str(),
                            program.c_str(), job.c_str(), static_cast<int>(pid));

    std::unique_ptr<WriterConnection> connection(
        new WriterConnection(pid, std::move(fromWriter[0]), std::move(toWriter[1])));
    // Blocks until a whole first frame arrives or the writer's side ends.
    ReceivedFrame first = connection->Receive();
    // Only a Ready with no fields counts as success.
    if (first.ok() && first.type == Message::Ready && first.fields.empty()) {
        *opening = Outcome(WriterOpening::Ready, {});
        return connection;
    }
    // For a frame that did arrive, the reader's reason is empty, and the branches below may
    // replace it.
    std::string reason = first.reason;
    WriterOpening::Outcome outcome = WriterOpening::Refused;
    // Only a Refused holding exactly one string becomes NotWritable with the writer's own words.
    // Any other shape stays Refused and is judged by the exit status.
    if (first.ok() && first.type == Message::Refused) {
        WriterFields fields(first.fields);
        std::string said;
        if (fields.String(said) && fields.AtEnd()) {
            outcome = WriterOpening::NotWritable;
            reason = said;
        }
    } else if (first.ok()) {
        reason = "an unexpected first message " + std::to_string(static_cast<int>(first.type));
    }
    // Both ends are closed before waiting: with its input closed the writer aborts and ends, so
    // Reap does not wait on a writer blocked for commands.
    connection->CloseInput();
    connection->fromWriter_.reset();
    const int status = connection->Reap();
    // The writer's own refusal is kept as it said, not re-read from pkexec's exit code.
    if (outcome == WriterOpening::NotWritable)
        return refuse(outcome, std::move(reason));
    const WriterOpening ended = EndedBeforeReady(status, reason);
    return refuse(ended.outcome, ended.reason);
}

WriterConnection::~WriterConnection() {
    // Input goes first, so the writer aborts and ends before Reap waits for it.
    CloseInput();
    fromWriter_.reset();
    if (pid_ > 0) {
        const int status = Reap();
        platform::PlainLogWrite(kLog, "info", "the folder writer has ended (status %d)", status);
    }
}

// Retries only on EINTR. Clearing pid_ makes a second call return 0 without waiting; 0 is also
// returned when there is no process or waitpid fails otherwise.
int WriterConnection::Reap() {
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

bool WriterConnection::Send(const std::vector<std::uint8_t>& frame) {
    const std::lock_guard<std::mutex> lock(sendMutex_);
    // After CloseInput or PassedOn, toWriter_ is empty and every Send returns false without
    // writing.
    return toWriter_ && WriteFrame(toWriter_.get(), frame);
}

ReceivedFrame WriterConnection::Receive() {
    // A fresh reader for each frame is enough: the reader keeps no bytes between frames.
    return WriterFrameReader(fromWriter_.get(), kMaxEventPayload).Next();
}

void WriterConnection::PassedOn() {
    const std::lock_guard<std::mutex> lock(sendMutex_);
    toWriter_.reset();
    fromWriter_.reset();
    // With pid_ at -1, the destructor neither waits for nor logs the writer, which goes on serving
    // the other program.
    pid_ = -1;
}

void WriterConnection::CloseInput() {
    // Taken under the send lock, so a Send in another thread finishes its whole frame before the
    // descriptor closes.
    const std::lock_guard<std::mutex> lock(sendMutex_);
    toWriter_.reset();
}

} // namespace writer
