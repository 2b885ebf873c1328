/*
 * Parses the crc text by hand. It skips white space, then an optional sign, then an optional 0x
 * prefix. It reads the digits into a 64-bit accumulator and rejects the text as soon as the value
 * passes 32 bits.
 */
#include "fetchlet/CrcText.h"

#include <cctype>

namespace fetchlet {

std::optional<std::uint32_t> ParseCrcText(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The prefix is skipped only when a hex digit follows it. So "0x" alone is read from its '0'
    // and fails on the 'x'.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[at + 2])))
        at += 2;
    // Catches empty text, white space alone, and a sign with nothing after it.
    if (at >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (!std::isxdigit(c))
            return std::nullopt;
        const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // wcstoul takes a minus sign as the negation in unsigned arithmetic.
    const auto number = static_cast<std::uint32_t>(value);
    // Example: "-1" reads as 1 and becomes 0u - 1 = 0xFFFFFFFF. "-0" stays 0.
    return negative ? static_cast<std::uint32_t>(0u - number) : number;
}

} // namespace fetchlet
