#pragma once

#include <string>

namespace publisher {

// The Content-Type of a served file, from its name's extension: the pages and
// their pictures get their own types so that a browser shows them; every
// other file (lists, archives, programs) is application/octet-stream.
std::string ContentTypeFor(const std::string& path);

} // namespace publisher
