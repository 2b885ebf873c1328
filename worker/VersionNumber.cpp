/*
 * Converts between "a.b.c.d" version text and a 64-bit number that packs the four parts into 16
 * bits each, highest part first, so numeric order follows version order. ParseVersionText splits
 * on dots and checks each part with ParsePart; VersionText unpacks the same four fields.
 */
#include "worker/VersionNumber.h"

#include <QStringView>

namespace lists {

namespace {

constexpr int kParts = 4;
constexpr quint32 kPartMax = 0xFFFF;

std::optional<quint32> ParsePart(QStringView part) {
    if (part.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps value from overflowing: "65536" fails at its last digit,
        // and longer digit strings fail early.
        if (value > kPartMax)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<quint64> ParseVersionText(const QString& text) {
    const QStringView view(text);
    quint64 version = 0;
    qsizetype start = 0;
    for (int i = 0; i < kParts; ++i) {
        // The text ran out before four parts. For "1.2.3" (size 5), start is 6 when the fourth
        // part is due, while "1.2.3." reaches an empty fourth part instead.
        if (start > view.size())
            return std::nullopt;
        qsizetype end = view.indexOf(u'.', start);
        if (end < 0)
            end = view.size();
        const std::optional<quint32> part = ParsePart(view.mid(start, end - start));
        if (!part)
            return std::nullopt;
        version = (version << 16) | *part;
        start = end + 1;
    }
    return version;
}

QString VersionText(quint64 version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg((version >> 48) & kPartMax)
        .arg((version >> 32) & kPartMax)
        .arg((version >> 16) & kPartMax)
        .arg(version & kPartMax);
}

} // namespace lists
