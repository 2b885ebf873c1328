#pragma once

#include "platform/InetDefs.h"

#include <string>

// The content codings that a response applied to its body, as its
// Content-Encoding headers name them ("gzip", "br, gzip"), without
// "identity"; empty when the body holds the resource's own bytes.
std::string BodyCodings(platform::HINTERNET request);
