/*
 * Takes over the folder writer's two channel descriptors named in an environment variable, and
 * renders that variable for a connection that is passed on. Adoption reads and clears the
 * variable, checks that it holds two distinct descriptors above stderr that are open pipes or
 * sockets, marks both close-on-exec and wraps them in a WriterConnection. Any failure is logged as
 * a warning and yields null.
 */
#include "worker/InheritedWriter.h"

#include "platform/PlainLog.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace writer {

namespace {

const platform::PlainLogCategory kLog{"tavro.writer"};

// The descriptor in `text`: digits only, above the standard three.
bool ParseFd(std::string_view text, int& fd) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    // from_chars takes no spaces or plus sign, and the parse must end at the text's end: "7" gives
    // 7, while "7x" and "" fail. "-1" parses but fails the bound, and 0 to 2 are refused, so a
    // standard stream is never taken as a channel.
    return error == std::errc() && end == text.data() + text.size() && fd > STDERR_FILENO;
}

// Why `fd` is no channel to the writer; empty when it is an open pipe or
// socket.
std::string WhyNoChannel(int fd) {
    struct stat info {};
    // A descriptor that is not open fails fstat, and the reason carries errno's text.
    if (::fstat(fd, &info) != 0)
        return "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode))
        return "descriptor " + std::to_string(fd) + " is neither a pipe nor a socket";
    return {};
}

} // namespace

std::string WriterFdsVariable(const WriterConnection& connection) {
    return std::string(kWriterFdsVariable) + "=" + std::to_string(connection.ReadFd()) + "," +
           std::to_string(connection.WriteFd());
}

std::unique_ptr<WriterConnection> AdoptInheritedWriter(std::string* error) {
    const char* value = std::getenv(kWriterFdsVariable);
    if (!value)
        return nullptr;
    // Copied first, because unsetenv may change the storage that getenv's pointer refers to.
    const std::string text = value;
    ::unsetenv(kWriterFdsVariable);

    // Each refusal logs a warning and fills `error` when it is given; the variable stays removed
    // either way.
    auto refuse = [&](const std::string& reason) -> std::unique_ptr<WriterConnection> {
        platform::PlainLogWrite(kLog, "warning", "the folder writer passed on is not taken: %s",
                                reason.c_str());
        if (error)
            *error = reason;
        return nullptr;
    };
    const std::size_t comma = text.find(',');
    int readFd = -1;
    int writeFd = -1;
    // Example: "7,8" splits at the first comma into 7 and 8. "7", "7,", ",8", "7,7" and "7,8,9"
    // are malformed; in the last, the tail "8,9" fails the parse.
    if (comma == std::string::npos || !ParseFd(std::string_view(text).substr(0, comma), readFd) ||
        !ParseFd(std::string_view(text).substr(comma + 1), writeFd) || readFd == writeFd)
        return refuse(std::string(kWriterFdsVariable) + " is malformed: \"" + text + "\"");
    // Both descriptors are checked before either one's flags change, so a refusal leaves their
    // flags as they were.
    for (const int fd : {readFd, writeFd}) {
        if (std::string why = WhyNoChannel(fd); !why.empty())
            return refuse(why);
    }
    // Ours alone from here on: nothing we start inherits them.
    ::fcntl(readFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(writeFd, F_SETFD, FD_CLOEXEC);
    platform::PlainLogWrite(kLog, "info", "took the folder writer passed on (%d, %d)", readFd,
                            writeFd);
    // Ownership of both descriptors passes to the UniqueFd wrappers and through them to the
    // connection.
    return WriterConnection::Adopt(platform::UniqueFd(readFd), platform::UniqueFd(writeFd));
}

} // namespace writer
