// The directory part of a file path.
#include "common/path_parts.h"

#include <algorithm>

int SplitPath(std::span<char> destination, std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return 0;
  // A slash at index 0 keeps one byte, so "/etc" gives "/" rather than an empty directory; "a/b/c"
  // gives "a/b".
  std::string_view directory = path.substr(0, slash == 0 ? 1 : slash);
  if (directory.size() > destination.size()) return -1;
  std::copy(directory.begin(), directory.end(), destination.begin());
  return static_cast<int>(directory.size());
}
