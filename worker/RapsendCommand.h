#pragma once

#include <QString>

#include <optional>

// The values the report sender is started with.
struct RapsendValues {
    QString dir;
    QString version;
    QString nation;
    QString userId;
    QString charId;
    QString comment;
    QString upload;
};

// The report sender's single argument:
// -dir="…" -ver="….ovlauncher" -nat="…" -userID="…" -charID="…" -comment="…" -upload="…"
// No value may hold a double quote (the parser would end the value there);
// such values give nothing.
std::optional<QString> RapsendArgument(const RapsendValues& values);
