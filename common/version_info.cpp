// Version, path, directory and base name of a program file.
#include "common/version_info.h"

#include "platform/program_version.h"

int GetVersionInfo(VersionInfo& info, std::string_view file_path) {
  bool found = false;
  if (file_path.empty()) {
    info.full_path = RunningProgramPath();
    info.version = ProgramVersion();
    found = !info.version.empty();
  } else {
    info.full_path = file_path;
    found = ReadFileVersion(file_path, info.version);
  }
  if (!found) info.version = kDefaultVersion;

  const auto slash = info.full_path.rfind('/');
  info.directory = slash == std::string::npos ? std::string() : info.full_path.substr(0, slash);
  info.base_name = slash == std::string::npos ? info.full_path : info.full_path.substr(slash + 1);
  // Only a real extension is cut: our program files have none.
  const auto n = info.base_name.size();
  if (n > 4 && info.base_name[n - 4] == '.') info.base_name.resize(n - 4);
  return found ? 1 : 0;
}
