#pragma once

#include <cstddef>

// The engine's log. The programs write through LogF with the format "%s" and
// one line of text, so that their text is never read as a format.
struct ILog {
    virtual void LogF(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;

    // Lines written so far that the log still keeps (the newest ones), oldest
    // first; the text stays valid until the next line is written.
    virtual std::size_t LineCount() const = 0;
    virtual const char* Line(std::size_t index) const = 0;

protected:
    ~ILog() = default;
};
