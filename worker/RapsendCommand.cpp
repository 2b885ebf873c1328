/*
 * Builds the report sender's argument by quoting the seven values in a fixed order; a double quote
 * in any one of them refuses the whole argument.
 */
#include "worker/RapsendCommand.h"

std::optional<QString> RapsendArgument(const RapsendValues& v) {
    for (const QString* value :
         {&v.dir, &v.version, &v.nation, &v.userId, &v.charId, &v.comment, &v.upload}) {
        if (value->contains(QLatin1Char('"')))
            return std::nullopt;
    }
    return QStringLiteral("-dir=\"%1\" -ver=\"%2.ovlauncher\" -nat=\"%3\" -userID=\"%4\" "
                          "-charID=\"%5\" -comment=\"%6\" -upload=\"%7\"")
        .arg(v.dir, v.version, v.nation, v.userId, v.charId, v.comment, v.upload);
}
