/*
 * Parses numbers from list text: strict hexadecimal CRCs, and atoi-style decimals that clamp
 * instead of overflowing.
 */
#include "worker/ListNumbers.h"

#include <climits>

namespace lists {

namespace {

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<quint32> ParseListCrc(QStringView text) {
    // "0x" on its own leaves an empty text, which the next check rejects.
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        text = text.mid(2);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // The value is held in 64 bits and checked after each digit, so it never wraps.
        // "100000000" reaches 0x100000000 and is rejected, while "000000001" stays small and gives
        // 1.
        value = (value << 4) | quint64(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(value);
}

// A null text reads as 0, like text that has no digits.
int LeadingInt(const char* text) {
    if (text == nullptr)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Digits stop being added once the value exceeds INT_MAX, so a long run of digits cannot
        // overflow the long long. The value still exceeds INT_MAX and is clamped below.
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    }
    // "-2147483648" becomes 2147483648 and then -2147483648, which is exactly INT_MIN; longer
    // negative numbers fall below it and are clamped.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

} // namespace lists
