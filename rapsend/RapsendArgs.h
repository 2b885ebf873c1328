#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace rapsend {

// The values the worker hands over on the command line.
struct RapsendArgs {
    QString dir;     // folder of the report file
    QString upload;  // name of the report file, relative to dir
    std::string ver; // UTF-8 bytes of each value below
    std::string nat;
    std::string userID;
    std::string charID;
    std::string comment;

    bool operator==(const RapsendArgs&) const = default;
};

// The program's arguments (without the program name), each decoded from the
// local 8-bit code page, joined with one blank between two of them.
QString JoinCommandLine(int argc, const char* const* argv);

// Splits the joined command line into -key="value" pieces: a piece starts at
// every minus outside double quotes that is directly followed by a word
// character (letter, digit or mark of any script, or underscore). Known keys
// are stored, a later piece replaces an earlier value, anything else is
// ignored.
RapsendArgs ParseRapsendArgs(const QString& text);

// The pieces of a command line before their keys are looked at.
QStringList SplitCommandLine(const QString& text);

} // namespace rapsend
