// The program version and the version marker of program files.
#include "platform/program_version.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include "platform/build_version.h"

namespace {

constexpr char kMarkerPrefix[] = "VELTRANE-FILE-VERSION=";
constexpr std::size_t kPrefixSize = sizeof kMarkerPrefix - 1;
constexpr std::size_t kMaxVersionSize = 23;  // four numbers of five digits and three dots

// The marker as it stands in every program of ours: NUL, prefix, version, NUL.
// ProgramVersion() reads the version from it, so the linker keeps it. The
// needle that ReadFileVersion looks for is taken from this same array, so a
// scanned program holds exactly one copy of the prefix.
constexpr auto kMarker = [] {
  std::array<char, 1 + kPrefixSize + sizeof kBuildVersion> marker{};
  std::copy_n(kMarkerPrefix, kPrefixSize, marker.begin() + 1);
  std::copy_n(kBuildVersion, sizeof kBuildVersion, marker.begin() + 1 + kPrefixSize);
  return marker;
}();
static_assert(sizeof kBuildVersion - 1 <= kMaxVersionSize);
constinit const std::array<char, kMarker.size()> kEmbeddedMarker = kMarker;

bool IsVersionText(std::string_view text) {
  return !text.empty() && text.size() <= kMaxVersionSize &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

std::string_view ProgramVersion() {
  return std::string_view(kEmbeddedMarker.data() + 1 + kPrefixSize, sizeof kBuildVersion - 1);
}

std::string RunningProgramPath() {
  char path[PATH_MAX];
  ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(size));
}

bool ReadFileVersion(std::string_view path, std::string& version) {
  version.clear();
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;

  // Scan the file in chunks; each chunk starts with the tail of the one before,
  // long enough to hold a whole marker that the chunk border cut.
  const std::string_view needle(kEmbeddedMarker.data(), 1 + kPrefixSize);
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  constexpr std::size_t kChunk = 1 << 16;
  constexpr std::size_t kKeep = 1 + kPrefixSize + kMaxVersionSize + 1;
  std::string window(kChunk + kKeep, '\0');
  std::size_t filled = 0;
  bool found = false;
  for (;;) {
    ssize_t n = ::read(fd, window.data() + filled, window.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
    std::string_view data(window.data(), filled);
    for (auto at = std::search(data.begin(), data.end(), searcher); at != data.end();
         at = std::search(at + 1, data.end(), searcher)) {
      std::string_view rest = data.substr(static_cast<std::size_t>(at - data.begin()) + needle.size());
      std::size_t end = rest.find('\0');
      if (end == std::string_view::npos && rest.size() < kMaxVersionSize + 1) break;  // completed by the next read
      if (end != std::string_view::npos && IsVersionText(rest.substr(0, end))) {
        version.assign(rest.substr(0, end));
        found = true;
        break;
      }
    }
    if (found) break;
    if (filled > kKeep) {
      std::memmove(window.data(), window.data() + filled - kKeep, kKeep);
      filled = kKeep;
    }
  }
  ::close(fd);
  return found;
}
