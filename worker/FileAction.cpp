/*
 * Maps the attribute word of a list entry to a FileAction, defaulting to Add.
 */
#include "worker/FileAction.h"

#include <cstring>

namespace lists {

FileAction ToFileAction(const char* word) {
    if (word == nullptr)
        return FileAction::Add;
    if (std::strcmp(word, "mod") == 0)
        return FileAction::Mod;
    if (std::strcmp(word, "del") == 0)
        return FileAction::Del;
    if (std::strcmp(word, "ign") == 0)
        return FileAction::Ign;
    // Case matters here: "MOD" also falls through to Add.
    return FileAction::Add;
}

} // namespace lists
