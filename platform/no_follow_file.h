// Opening work files without following a symbolic link at their name. A
// link that someone else planted in a shared directory must neither redirect
// our writes into a file of theirs nor feed us a file of theirs. A file made
// afresh is always a new file of ours: whatever held the name before (a file,
// a link, a hard link to a file of another user) is unlinked, and the name is
// then created exclusively, readable by the owner only.
#pragma once

#include <cstdio>
#include <string>

// fopen with the modes "r", "w", "a" (a "b" is accepted and ignored, "+"
// adds reading or writing) that refuses a symbolic link at the last
// component of path: nullptr with errno ELOOP. Other failures as fopen.
std::FILE* OpenNoFollow(const std::string& path, const char* mode);

// A new, empty file at path opened for writing ("wb"), mode 0600. nullptr
// with errno set when the old name cannot be cleared or the file made.
std::FILE* CreateFreshFile(const std::string& path);
