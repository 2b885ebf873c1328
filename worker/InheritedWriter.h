#pragma once

#include "worker/WriterConnection.h"

#include <memory>
#include <string>

namespace writer {

// The environment variable that names the folder writer's channels passed on
// to a program: "<read fd>,<write fd>" (the player's ends: it reads the
// writer's events from the first and sends commands on the second).
inline constexpr char kWriterFdsVariable[] = "TAVRO_WRITER_FDS";

// The variable's "NAME=value" for a connection's channels.
std::string WriterFdsVariable(const WriterConnection& connection);

// Adopts the folder writer that the program that started us passed on
// (kWriterFdsVariable), and removes the variable from the environment, so
// that nothing we start sees it. Call first thing in main(), before any
// thread starts. None when no writer was passed on; none, logged with the
// reason in `error`, when the variable is malformed or names descriptors that
// are not open channels (pipes or sockets).
std::unique_ptr<WriterConnection> AdoptInheritedWriter(std::string* error = nullptr);

} // namespace writer
