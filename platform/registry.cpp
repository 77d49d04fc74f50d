// The registry kept as directories and INI files under one root directory.
#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/profile_file.h"

namespace {

constexpr std::string_view kDefaultRoot = "/var/lib/veltrane/registry";
constexpr std::string_view kValuesFile = "values.ini";
constexpr std::string_view kValuesSection = "Values";

// Key names ignore case, so every part is kept in lower case on disk.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The directories of a key's parts below the root, outermost first; empty when
// the name is not a valid key name.
std::vector<std::string> KeyDirectories(std::string_view key_name) {
  std::vector<std::string> directories;
  // Each entry is a full path from the root. For example, "Software\App" under root R gives
  // "R/software", then "R/software/app".
  std::string path = RegistryRoot();
  while (!key_name.empty()) {
    auto separator = key_name.find('\\');
    std::string_view part = key_name.substr(0, separator);
    key_name = separator == std::string_view::npos ? std::string_view() : key_name.substr(separator + 1);
    // Empty parts are skipped, so "\A\\B" names the same key as "A\B". A name of separators only
    // gives no directories and is refused.
    if (part.empty() && separator != std::string_view::npos) continue;  // doubled or leading "\"
    // "." and ".." or a '/' would let a part leave its place below the root; line ends and NUL are
    // refused as well.
    if (part == "." || part == ".." || part.find_first_of("/\r\n") != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return {};
    path.push_back('/');
    // Only ASCII is lowered, so names that differ in the case of other bytes stay distinct keys.
    for (char c : part) path.push_back(LowerAscii(c));
    directories.push_back(path);
  }
  return directories;
}

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string RegistryRoot() {
  const char* root = std::getenv("VELTRANE_REGISTRY_ROOT");
  // An empty variable counts as unset.
  return std::string(root != nullptr && root[0] != '\0' ? std::string_view(root) : kDefaultRoot);
}

int RegistryCreateKey(std::string_view key_name, RegistryKey& key) {
  key = {};
  std::vector<std::string> directories = KeyDirectories(key_name);
  if (directories.empty()) return EINVAL;
  // mkdir makes no parents, so the root and each level are made in turn. EEXIST is accepted at
  // every level, so creating an existing key succeeds.
  if (::mkdir(RegistryRoot().c_str(), 0755) != 0 && errno != EEXIST) return errno;
  for (const std::string& directory : directories)
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  struct stat status {};
  // mkdir also reports EEXIST for a file at the name, so the last level is checked to be a
  // directory.
  if (::stat(directories.back().c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  key.values_file = directories.back() + "/" + std::string(kValuesFile);
  return 0;
}

int RegistryOpenKey(std::string_view key_name, bool for_writing, RegistryKey& key) {
  key = {};
  std::vector<std::string> directories = KeyDirectories(key_name);
  if (directories.empty()) return EINVAL;
  const std::string& directory = directories.back();
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) return errno;
  // A non-directory at the name is reported as if the key were absent.
  if (!S_ISDIR(status.st_mode)) return ENOENT;
  // Writing replaces the values file through a temporary file in this directory, so writing needs
  // write permission on the directory itself.
  if (::access(directory.c_str(), for_writing ? R_OK | W_OK | X_OK : R_OK | X_OK) != 0) return errno;
  key.values_file = directory + "/" + std::string(kValuesFile);
  return 0;
}

int RegistrySetString(const RegistryKey& key, std::string_view value_name, std::string_view value) {
  if (key.values_file.empty()) return EBADF;
  if (value_name.empty() || value_name.find_first_of("=\r\n") != std::string_view::npos || value_name.front() == ';' ||
      value_name.front() == '[' || HasLineEnd(value))
    return EINVAL;
  // A refusal by WriteProfileString that sets no errno is then reported as EINVAL.
  errno = 0;
  if (!WriteProfileString(key.values_file, kValuesSection, value_name, value)) return errno != 0 ? errno : EINVAL;
  return 0;
}

int RegistryQueryString(const RegistryKey& key, std::string_view value_name, std::string& value) {
  value.clear();
  if (key.values_file.empty()) return EBADF;
  // ENOENT covers a missing file, section or value alike.
  return ReadProfileValue(key.values_file, kValuesSection, value_name, value) ? 0 : ENOENT;
}
