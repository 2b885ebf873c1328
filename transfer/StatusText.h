#pragma once

#include <string>

// Transfer status texts for the torrent status lines.

// printf "%*.*f" of the value, cut (not rounded) to `width` characters and to
// at most 19: ToString(1.5f, 4, 3) is "1.50".
std::string ToString(float value, int width, int precision);

// A byte count or rate with a decimal unit (steps of 1000, "kB" up to "PB")
// and the suffix, the number part at most four characters: 1500 gives
// "1.50kB", 2500000 with "/s" gives "2.50MB/s". Zero gives blanks of the same
// width (six, plus one per suffix character). `suffix` may be null.
std::string AddSuffix(float value, const char* suffix);
