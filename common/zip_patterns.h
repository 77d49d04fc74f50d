// File specifications of the zip and unzip operations: the ";"-separated
// pattern lists, the directory taken from the first pattern, and the
// case-insensitive wildcard match of names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/zip_results.h"

inline constexpr std::size_t kZipMaxInclusions = 20;
inline constexpr std::size_t kZipMaxExclusions = 10;

// What a zip specification selects. The patterns are relative to root; a
// pattern may keep a directory part, and its last part is a name pattern.
struct ZipSelection {
  std::string root;  // taken from the first pattern; empty when not taken
  std::vector<std::string> patterns;
};

// 2 to 2047 characters, up to 20 patterns of at least 2 characters each.
// With take_root the first pattern's directory part (before its last "/")
// becomes root ("/" for a pattern right under the root directory).
// Returns 0, or kZipBadArguments.
int ParseZipSpecification(std::string_view specification, bool take_root, ZipSelection& selection);

// What an unzip specification selects; no inclusion means every entry.
struct UnzipSelection {
  std::string directory;  // taken from the first pattern; empty when not taken
  std::vector<std::string> inclusions;
  std::vector<std::string> exclusions;
};

// 2 to 2047 characters; patterns beginning with "-X" exclude (at most 10,
// at least 3 characters after the "-X"), the others include (at most 20, at
// least 3 characters). Without a given directory the first pattern's
// directory part becomes the directory; any other "/" is refused.
// Returns 0, or kZipBadArguments.
int ParseUnzipSpecification(std::string_view specification, bool directory_given, UnzipSelection& selection);

// Wildcard match that ignores case (code page 1252 letters too): "*" any run
// of characters, "/" included, "?" any one character. A pattern ending in
// ".*" also matches the name without a dot ("*.*" matches every name).
bool MatchZipName(std::string_view pattern, std::string_view name);

// Whether an entry name is included and not excluded.
bool UnzipSelects(const UnzipSelection& selection, std::string_view name);
