// Entry names: what an archive stores for a file, and where an entry may be
// written when it is extracted. Neither ever leaves the directory it is
// relative to, whatever "..", "/" or "\" an archive or a pattern holds.
#pragma once

#include <string>
#include <string_view>

// The name stored for a path relative to the archive's root: empty and "."
// parts dropped, ".." taking away the part before it and never climbing
// above the root, so "/" never leads. Empty when nothing remains.
std::string StoredEntryName(std::string_view path);

// The path, relative to the target directory, where entry name is written:
// parts cut at "/" or "\", then as StoredEntryName; only the last part
// without keep_directories; control characters become "_". Empty when
// nothing is left to write, as for a directory entry without keep_directories.
std::string SafeEntryPath(std::string_view name, bool keep_directories);
