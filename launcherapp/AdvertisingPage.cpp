/*
 * Picks the launcher's advertising event from its arguments. ChooseFrom scans for "-id" and "-key"
 * options, each taking the next argument as its value. Both are needed, and the id's text then
 * decides the event and whether the logo shows.
 */
#include "launcherapp/AdvertisingPage.h"

namespace advertising {

std::optional<Choice> ChooseFrom(const QStringList& arguments) {
    QString id;
    QString key;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An option in last place has no value and is skipped; a value is scanned as well, so
        // ["-id", "-key", "x"] gives id "-key" and key "x".
        if (!argument.startsWith(QLatin1Char('-')) || i + 1 >= arguments.size())
            continue;
        const QStringView name = QStringView(argument).mid(1);
        if (name == QLatin1String("id"))
            id = arguments[i + 1];
        else if (name == QLatin1String("key"))
            key = arguments[i + 1];
    }
    if (id.isEmpty() || key.isEmpty())
        return std::nullopt;
    // "@vorn" is tested first, so an id holding both markers gets the vorn event and its logo.
    if (id.contains(QLatin1String("@vorn"), Qt::CaseInsensitive))
        return Choice{QString::fromLatin1(kVornEvent), true};
    if (id.contains(QLatin1String("@qz"), Qt::CaseInsensitive))
        return Choice{QString::fromLatin1(kQzEvent), false};
    return Choice{QString::fromLatin1(kDefaultEvent), false};
}

} // namespace advertising
