// Status of a path: exists, file or directory, size, modification time;
// optionally creates the missing directory of a path.
#include "common/file_status.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Prints the year, month, day, hour, minute and second as fourteen digits, in UTC or local time,
// and copies text.size() (14) characters with no NUL.
void FormatTime(std::time_t when, bool utc, FileTimeText& text) {
  std::tm parts{};
  if (utc)
    gmtime_r(&when, &parts);
  else
    localtime_r(&when, &parts);
  char formatted[80];
  std::snprintf(formatted, sizeof formatted, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  std::copy_n(formatted, text.size(), text.begin());
}

// The path is missing: tells whether its directory is, and creates it when asked.
int StatusOfMissingPath(const std::string& path, int flags, int* kind) {
  // The directory is everything before the last slash: "a/b/c.txt" gives "a/b" and "/x" gives "/".
  // A name without a slash has no directory to check, so it is simply missing.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return kPathMissing;
  const std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  // An existing directory means only the file is missing.
  if (stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? kPathMissing : kPathError;
  if (errno != ENOENT) {
    if (kind) *kind = errno;
    return kPathError;
  }
  // Only one level is made, with mode 0777 less the umask. When the flag is absent or mkdir fails,
  // kind gets the errno of stat or of mkdir.
  if ((flags & kFileCreateDirectory) && mkdir(directory.c_str(), 0777) == 0) {
    if (kind) *kind = 0;
    return kPathDirectoryCreated;
  }
  if (kind) *kind = errno;
  return kPathDirectoryMissing;
}

}  // namespace

int GetFileStatus64(std::string_view path, int flags, int* kind, std::int64_t* size, FileTimeText* time_text,
                    std::time_t* modified) {
  // Unknown flags share result 0 with an empty file, and are rejected before any output is
  // written.
  if (flags & ~kFileAllFlags) return kPathEmptyOrBadFlags;
  if ((flags & kFileNoKind) && kind) return kPathKindRefused;

  const std::string name(path);
  struct stat info {};
  // An empty path is handled as missing with ENOENT; it has no slash, so it ends as kPathMissing.
  if (name.empty() || stat(name.c_str(), &info) != 0) {
    const int error = name.empty() ? ENOENT : errno;
    if (kind) *kind = error;
    return error == ENOENT ? StatusOfMissingPath(name, flags, kind) : kPathError;
  }
  const bool directory = S_ISDIR(info.st_mode);
  if (kind) *kind = directory ? kKindDirectory : kKindFile;
  if (size) *size = info.st_size;
  if (time_text) FormatTime(info.st_mtime, flags & kFileUtcTime, *time_text);
  if (modified) *modified = info.st_mtime;
  // Checked after the outputs are filled, so the caller still gets the size, kind and time of an
  // empty file; directories never count as empty.
  if ((flags & kFileEmptyIsMissing) && !directory && info.st_size == 0) return kPathEmptyOrBadFlags;
  return kPathExists;
}

int GetFileStatus(std::string_view path, int flags, int* kind, std::int32_t* size, FileTimeText* time_text,
                  std::time_t* modified) {
  std::int64_t full_size = 0;
  const int result = GetFileStatus64(path, flags, kind, size ? &full_size : nullptr, time_text, modified);
  // The flags test separates an empty file from rejected flags, which also return 0; for example,
  // a 3 GiB file (3221225472) is above 2147483647 and fails with EOVERFLOW.
  if (size && (result == kPathExists || result == kPathEmptyOrBadFlags) && !(flags & ~kFileAllFlags)) {
    if (full_size > std::numeric_limits<std::int32_t>::max()) {
      if (kind) *kind = EOVERFLOW;
      return kPathError;
    }
    *size = static_cast<std::int32_t>(full_size);
  }
  return result;
}
