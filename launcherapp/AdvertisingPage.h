#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The advertising page the launcher shows, chosen from its "-id" and "-key"
// arguments.
namespace advertising {

inline constexpr char kDefaultEvent[] = "201110114843761";
inline constexpr char kVornEvent[] = "201303181574894";
inline constexpr char kQzEvent[] = "201404044387645";

struct Choice {
    QString event;
    bool showLogo = false;
};

// The page for an argument list; nothing when "-id" or "-key" is missing or
// empty (the default page stays). A later option overrides an earlier one.
std::optional<Choice> ChooseFrom(const QStringList& arguments);

} // namespace advertising
