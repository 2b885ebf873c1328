#pragma once

#include "FaultRule.h"
#include "HttpRequest.h"
#include "ServerContext.h"
#include "Socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace publisher {

// One client connection: answers its requests one after the other until the
// client closes, asks to close, or a fault ends the connection.
class Connection {
public:
    Connection(Socket socket, const ServerContext& context);

    void Serve();

private:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    bool ReadHead(std::string& head);
    // False when the connection must end after this request.
    bool Answer(const HttpRequest& request);
    // `folded`: the name of a header whose value goes on a continuation line.
    bool SendHead(int status, const Fields& fields, bool close, std::string_view folded = {});
    bool SendSimple(int status, const Fields& fields, bool close);
    bool SendBody(int fileFd, std::uint64_t offset, std::uint64_t count, const FaultRule& rule);
    bool SendPiece(int fileFd, std::uint64_t offset, std::uint64_t count, bool chunked);
    std::optional<std::string> Resolve(const std::string& path) const;

    Socket socket_;
    const ServerContext& context_;
    std::string received_; // bytes read past the last request head
};

} // namespace publisher
