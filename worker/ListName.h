#pragma once

#include <QString>

namespace lists {

// Whether a name taken from a publisher list stays inside the folder it is
// joined to: a relative path of "/"-separated components, none of them empty,
// "." or "..", without "\" or ":".
bool IsSafeListName(const QString& name);

} // namespace lists
