#pragma once

#include "platform/InetResponseHeaders.h"

#include <string>

namespace platform {

// libcurl frames a response's body by its own reading of the header block,
// and the request layer answers for the same block by its own: a block that
// frames the body in more than one way may be read one way by one and
// another way by the other, so that a body is taken as other than it was
// announced. Answers why the block does not frame its body in one way alone:
// a transfer coding beside a length, lengths that differ, or a framing
// header folded over more than one line. Empty when it frames it in one.
std::string FramingConflict(const InetResponseHeaders& headers);

} // namespace platform
