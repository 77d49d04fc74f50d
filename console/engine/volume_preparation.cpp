// Volume count, sizes, names and slices of a send.
#include "console/engine/volume_preparation.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/no_follow_file.h"

namespace {

// The largest piece read and written at once, whatever the buffer's size.
inline constexpr std::size_t kMaxPiece = 1048576;
inline constexpr std::size_t kVolumeDigits = 4;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Buffering is turned off, so data moves only in the caller's pieces. Returns an empty File when
// fopen fails.
File OpenUnbuffered(const std::string& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

}  // namespace

// Rounds up: 25 bytes in volumes of 10 gives 24/10+1 = 3, and 20 bytes gives 19/10+1 = 2. A size
// of zero or less, for either value, gives 1.
std::int64_t VolumeCount(std::int64_t file_size, std::int64_t volume_size) {
  if (file_size <= 0 || volume_size <= 0) return 1;
  return (file_size - 1) / volume_size + 1;
}

// Every volume before the last gets the full volume size. The last gets the remainder: for 25
// bytes, count 3 and size 10, it gets 25-20 = 5.
std::int64_t VolumeBytes(std::int64_t volume, std::int64_t count, std::int64_t file_size, std::int64_t volume_size) {
  if (volume < count) return volume_size;
  return file_size - (count - 1) * volume_size;
}

// Overwrites the 4 characters just before the extension. A dot before the last slash does not
// count as an extension. A name shorter than 4 characters before the extension comes back
// unchanged. The number is taken modulo 10000, so "AERV0001.TMC" with 12 becomes "AERV0012.TMC".
std::string VolumeFilePath(std::string_view first_volume_path, int volume) {
  std::string path(first_volume_path);
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  if (dot < name_start + kVolumeDigits) return path;
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", volume % 10000);
  path.replace(dot - kVolumeDigits, kVolumeDigits, digits, kVolumeDigits);
  return path;
}

std::string VolumeSlicePath(std::string_view input_path) { return std::string(input_path) + ".TMP"; }

int CopyVolumeSlice(const std::string& input, std::int64_t offset, std::int64_t length, const std::string& slice,
                    std::span<unsigned char> buffer) {
  File in = OpenUnbuffered(input, "rb");
  // A failure to open or to seek both count as being unable to reopen the input.
  if (!in || std::fseek(in.get(), offset, SEEK_SET) != 0) return kSliceCannotReopen;
  // The slice sits beside the input, perhaps in a shared directory: always a new file of ours.
  File out(CreateFreshFile(slice));
  if (!out) return kSliceCannotCreate;
  std::setvbuf(out.get(), nullptr, _IONBF, 0);
  std::span<unsigned char> piece = buffer.first(std::min(buffer.size(), kMaxPiece));
  int result = kSliceCopied;
  while (length > 0 && result == kSliceCopied) {
    auto want = static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(piece.size())));
    std::size_t got = std::fread(piece.data(), 1, want, in.get());
    // A short read, such as an input that has shrunk since it was measured, stops the copy with
    // kSliceReadFailed.
    if (got != want) {
      result = kSliceReadFailed;
    } else if (std::fwrite(piece.data(), 1, got, out.get()) != got) {
      result = kSliceWriteFailed;
    }
    length -= static_cast<std::int64_t>(got);
  }
  // A close error turns only a successful copy into a write failure; an earlier error code is
  // kept.
  if (std::fclose(out.release()) != 0 && result == kSliceCopied) result = kSliceWriteFailed;
  return result;
}
