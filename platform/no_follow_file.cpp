// Work files opened with O_NOFOLLOW, and new ones with O_EXCL.
#include "platform/no_follow_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

constexpr mode_t kSharedMode = 0666;  // narrowed by the umask, as fopen does
constexpr mode_t kOwnerOnly = 0600;

// open(2) flags for an fopen mode; -1 for a mode we do not take.
int FlagsOf(std::string_view mode) {
  if (mode.empty()) return -1;
  const bool update = mode.find('+') != std::string_view::npos;
  switch (mode[0]) {
    case 'r':
      return update ? O_RDWR : O_RDONLY;
    case 'w':
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
      return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
      return -1;
  }
}

std::FILE* Wrap(int descriptor, const char* mode) {
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, mode);
  if (file == nullptr) {
    const int saved = errno;
    ::close(descriptor);
    errno = saved;
  }
  return file;
}

}  // namespace

std::FILE* OpenNoFollow(const std::string& path, const char* mode) {
  const int flags = FlagsOf(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  return Wrap(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, kSharedMode), mode);
}

std::FILE* CreateFreshFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
  // O_EXCL also refuses a link that appeared at the name since the unlink.
  return Wrap(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly), "wb");
}
