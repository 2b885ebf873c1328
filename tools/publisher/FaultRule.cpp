/*
 * Turns one rule line into a path and a FaultRule. The first word is the percent-encoded path and
 * every later word is a setting, written as key or key=value. Numbers are parsed strictly as whole
 * words, and the rule is refused as a whole at its first unknown key or bad value, with a message
 * that quotes the line. A last check refuses gzip together with any setting that cuts or paces the
 * body.
 */
#include "FaultRule.h"

#include "PathCodec.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace publisher {
namespace {

bool ParseNumber(std::string_view text, std::uint64_t& value) {
    // Every character must be consumed and the value must fit uint64_t, so an empty view, a sign,
    // "12x" or an overflow all fail.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Milliseconds, or "forever" as -1.
bool ParseMilliseconds(std::string_view text, int& value) {
    if (text == "forever") {
        value = -1;
        return true;
    }
    std::uint64_t number = 0;
    // Capped at 86400000 so that the cast below always fits an int.
    if (!ParseNumber(text, number) || number > 86400000) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

} // namespace

bool FaultRule::Parse(const std::string& line, std::string& path, FaultRule& rule,
                      std::string& error) {
    std::istringstream words(line);
    std::string encodedPath;
    if (!(words >> encodedPath) || encodedPath.front() != '/') {
        error = "a rule starts with the path, beginning with /: " + line;
        return false;
    }
    path = DecodePercent(encodedPath);
    // Reset first so that a reused rule keeps nothing from an earlier line.
    rule = FaultRule();
    std::string word;
    // A key given twice keeps its later value.
    while (words >> word) {
        const auto equals = word.find('=');
        const std::string key = word.substr(0, equals);
        // A word without "=" gives an empty value. The flag settings ignore the value, so
        // "chunked=no" still sets chunked, while the numeric settings then fail.
        const std::string_view value = equals == std::string::npos
                                           ? std::string_view()
                                           : std::string_view(word).substr(equals + 1);
        std::uint64_t number = 0;
        int milliseconds = 0;
        bool ok = true;
        if (key == "status") {
            // Only three-digit codes are accepted. The field is assigned even when parsing fails,
            // but the rule is then refused.
            ok = ParseNumber(value, number) && number >= 100 && number <= 999;
            rule.status = static_cast<int>(number);
        } else if (key == "chunked") {
            rule.chunked = true;
        } else if (key == "delay-headers") {
            ok = ParseMilliseconds(value, milliseconds);
            rule.delayHeadersMs = milliseconds;
        } else if (key == "stall-after") {
            ok = ParseNumber(value, number);
            rule.stallAfter = number;
        } else if (key == "stall-ms") {
            ok = ParseMilliseconds(value, rule.stallMs);
        } else if (key == "reset-after") {
            ok = ParseNumber(value, number);
            rule.resetAfter = number;
        } else if (key == "close-after") {
            ok = ParseNumber(value, number);
            rule.closeAfter = number;
        } else if (key == "content-length") {
            ok = ParseNumber(value, number);
            rule.contentLength = number;
        } else if (key == "ignore-range") {
            rule.ignoreRange = true;
        } else if (key == "redirect") {
            ok = !value.empty();
            rule.redirect = std::string(value);
        } else if (key == "garbage") {
            rule.garbage = true;
        } else if (key == "rate") {
            ok = ParseNumber(value, number) && number > 0;
            rule.rate = number;
        } else if (key == "gzip") {
            rule.gzip = true;
        } else if (key == "fold") {
            ok = !value.empty();
            rule.fold = std::string(value);
        } else if (key == "times") {
            ok = ParseNumber(value, number);
            rule.times = number;
        } else {
            error = "unknown fault setting \"" + key + "\" in: " + line;
            return false;
        }
        if (!ok) {
            error = "bad value for \"" + key + "\" in: " + line;
            return false;
        }
    }
    // An optional counts as set even at zero, so "stall-after=0" together with gzip is refused
    // too.
    if (rule.gzip &&
        (rule.chunked || rule.stallAfter || rule.resetAfter || rule.closeAfter || rule.rate)) {
        error = "\"gzip\" sends the body whole and does not combine with chunked, stall-after, "
                "reset-after, close-after or rate: " +
                line;
        return false;
    }
    return true;
}

} // namespace publisher
