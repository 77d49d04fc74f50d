// Reading the first local header of a zip archive.
#include "common/zip_entry_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kHeadRead = 300;
constexpr std::size_t kMinimumSize = 112;
constexpr std::size_t kFixedHeader = 30;

unsigned Le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Head {
  std::array<unsigned char, kHeadRead> bytes{};
  std::size_t size = 0;
};

// Reads up to 300 bytes; -1 when the path cannot be read as a file.
int ReadHead(std::string_view path, Head& head) {
  int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kZipInfoNotOpened;
  struct stat st {};
  int result = 0;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) result = kZipInfoNotOpened;
  while (result == 0 && head.size < head.bytes.size()) {
    ssize_t n = ::read(fd, head.bytes.data() + head.size, head.bytes.size() - head.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = kZipInfoNotOpened;
    if (n <= 0) break;
    head.size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return result;
}

int ReadFirstHeader(std::string_view path, unsigned what, std::span<char> name, std::uint32_t* size) {
  Head head;
  if (int r = ReadHead(path, head); r != 0) return r;
  if (head.size < kMinimumSize) return kZipInfoTooShort;
  const unsigned char* b = head.bytes.data();
  if (b[0] != 'P' || b[1] != 'K' || b[2] != 3 || b[3] != 4) return kZipInfoNotZip;
  if ((what & kZipInfoName) && !name.empty()) {
    // The name is cut to what was read as well, so a header that claims more
    // than the file holds never copies bytes that are not there.
    std::size_t length = std::min({static_cast<std::size_t>(Le16(b + 26)), kZipInfoNameMax,
                                   head.size - kFixedHeader, name.size() - 1});
    std::memcpy(name.data(), b + kFixedHeader, length);
    name[length] = '\0';
  }
  if (size != nullptr) {
    if (what & kZipInfoCompressedSize) *size = Le32(b + 18);
    if (what & kZipInfoUncompressedSize) *size = Le32(b + 22);
  }
  return kZipInfoIsZip;
}

}  // namespace

int ReadZipEntryInfo(std::string_view path, unsigned what, std::span<char> name, std::uint32_t& size) {
  return ReadFirstHeader(path, what, name, &size);
}

int ReadZipEntryInfo64(std::string_view path, unsigned what, std::span<char> name) {
  return ReadFirstHeader(path, what & kZipInfoName, name, nullptr);
}
