#pragma once

// Logging for the parts of the platform layer and the transfers that the
// mini downloader links without Qt. Built with TAVRO_PLAIN_LOG, the logging
// category macros those files use write to standard error instead of going
// through Qt's message handler.

namespace platform {

struct PlainLogCategory {
    const char* name;
};

// Writes "<category>: <level>: <message>" with a line end to standard error.
void PlainLogWrite(const PlainLogCategory& category, const char* level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace platform

#ifdef TAVRO_PLAIN_LOG
#define Q_DECLARE_LOGGING_CATEGORY(name) const ::platform::PlainLogCategory& name();
#define Q_LOGGING_CATEGORY(name, text)                                                             \
    const ::platform::PlainLogCategory& name() {                                                   \
        static const ::platform::PlainLogCategory category{text};                                  \
        return category;                                                                           \
    }
#define qCDebug(category, ...) static_cast<void>(0)
#define qCInfo(category, ...) ::platform::PlainLogWrite(category(), "info", __VA_ARGS__)
#define qCWarning(category, ...) ::platform::PlainLogWrite(category(), "warning", __VA_ARGS__)
#define qCCritical(category, ...) ::platform::PlainLogWrite(category(), "critical", __VA_ARGS__)
#endif
