// The directory part of a file path.
#pragma once

#include <span>
#include <string_view>

// Writes the part of path before its last "/" (no NUL): "/" itself for a file
// in the root directory. Returns the length written, 0 when the path names no
// directory, -1 (nothing written) when the destination is too small.
int SplitPath(std::span<char> destination, std::string_view path);
