#pragma once

#include "platform/InetResponseHeaders.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// libcurl frames a response's body by its own reading of the header block,
// and the request layer answers for the same block by its own: a block that
// frames the body in more than one way, or that libcurl reads otherwise than
// the layer's table, may be read one way by one and another way by the
// other, so that a body is taken as other than it was announced. Answers why
// the block does not frame its body in one way alone: a header with blanks
// before its colon (which libcurl does not know under its name), a transfer
// coding beside a length, lengths that differ, a length that is not a
// decimal number libcurl counts (it reads "0x0A" as 0 and passes over one
// past 2^63 - 1), or a framing header folded over more than one line. Empty
// when it frames it in one.
std::string FramingConflict(const InetResponseHeaders& headers);

// The length of the body that a block without a framing conflict announces;
// none when a transfer coding or the end of the connection frames it, or
// when the status has no body (204, 304).
std::optional<std::uint64_t> AnnouncedLength(const InetResponseHeaders& headers);

} // namespace platform
