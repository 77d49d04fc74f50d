// Whether a file can be opened for this program alone: the share-exclusive
// open of the send preparation. Files here are shared by advisory locks, so
// the file counts as in use while another process holds a lock on it.
#pragma once

#include <string_view>

inline constexpr int kExclusiveOpenDone = 0;
inline constexpr int kExclusiveOpenInUse = -1;

// Opens the file, takes an exclusive lock without waiting, and closes it
// again. kExclusiveOpenDone, kExclusiveOpenInUse, or the errno of a failed
// open.
int TryExclusiveOpen(std::string_view path);
