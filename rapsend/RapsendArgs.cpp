/*
 * Parses the report sender's command line. JoinCommandLine rebuilds one text from argv, and
 * SplitCommandLine cuts it at each minus that opens a key outside quotes. ParseRapsendArgs splits
 * each piece at its first '=' and unquotes the value.
 */
#include "rapsend/RapsendArgs.h"

#include <QChar>

namespace rapsend {

namespace {

bool IsWordCharacter(char32_t c) {
    // The char32_t overloads of QChar classify the whole code point, so letters outside the Basic
    // Multilingual Plane count too.
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Code point starting at index i (a surrogate pair counts as one).
char32_t CodePointAt(const QString& text, qsizetype i) {
    const QChar first = text.at(i);
    if (first.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(i + 1));
    return first.unicode();
}

QString Unquote(QString value) {
    // Strips one leading quote, then the blank the join left at the end, then one trailing quote:
    // the piece value "\"/games/tavro-2\" " becomes /games/tavro-2.
    if (!value.isEmpty() && value.front() == u'"')
        value.remove(0, 1);
    // The size > 1 test keeps a value that is a single blank.
    if (value.size() > 1 && value.back() == u' ')
        value.chop(1);
    if (!value.isEmpty() && value.back() == u'"')
        value.chop(1);
    return value;
}

} // namespace

QString JoinCommandLine(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments.join(u' ');
}

QStringList SplitCommandLine(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    // A minus inside a quoted value is part of the value: install folders
    // such as "/games/tavro-2" must reach the report sender whole.
    bool quoted = false;
    // Stops one character short because a split needs a following character; a final '-' stays in
    // its piece. For -dir="/a-b" -ver=1 the pieces are "", dir="/a-b" and ver=1.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == u'"')
            quoted = !quoted;
        else if (!quoted && text.at(i) == u'-' && IsWordCharacter(CodePointAt(text, i + 1))) {
            // Text before the first key becomes a piece of its own, empty when the line starts
            // with a key; no key matches it.
            pieces << text.mid(start, i - start);
            start = i + 1;
        }
    }
    pieces << text.mid(start);
    return pieces;
}

RapsendArgs ParseRapsendArgs(const QString& text) {
    RapsendArgs args;
    for (const QString& piece : SplitCommandLine(text)) {
        // Only the first '=' splits, so a value may hold '='. With no '=', key and value are both
        // the whole piece: a bare final -dir stores "dir".
        const qsizetype equals = piece.indexOf(u'=');
        const QString key = equals < 0 ? piece : piece.left(equals);
        const QString value = Unquote(equals < 0 ? piece : piece.mid(equals + 1));
        if (key == u"dir")
            args.dir = value;
        else if (key == u"upload")
            args.upload = value;
        else if (key == u"ver")
            args.ver = value.toStdString();
        else if (key == u"nat")
            args.nat = value.toStdString();
        else if (key == u"userID")
            args.userID = value.toStdString();
        else if (key == u"charID")
            args.charID = value.toStdString();
        else if (key == u"comment")
            args.comment = value.toStdString();
    }
    return args;
}

} // namespace rapsend
