// Version, path, directory and base name of a program file.
#pragma once

#include <string>
#include <string_view>

struct VersionInfo {
  std::string version;    // "1.0.0.0" when the file carries no version
  std::string full_path;
  std::string directory;  // the path before its last "/"
  std::string base_name;  // after the last "/", without a ".xxx" extension
};

inline constexpr std::string_view kDefaultVersion = "1.0.0.0";

// file_path empty: the running program, whose version is the one compiled in.
// Returns nonzero when the version was found.
int GetVersionInfo(VersionInfo& info, std::string_view file_path = {});
