#pragma once

namespace lists {

// What a list entry asks for: the attribute "attr" of the update list and the
// check-file list.
enum class FileAction { Add = 0, Mod = 1, Del = 2, Ign = 3 };

// "add", "mod", "del", "ign", compared exactly; a null or any other word is Add.
FileAction ToFileAction(const char* word);

} // namespace lists
