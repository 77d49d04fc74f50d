// The settings-file reader and writer on arbitrary files and names.
// Input: a section line, a key line, a value line, then the file's text.
// Beyond not crashing: a read never overruns its buffer, and a write that
// succeeds reads back as the value written.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/profile_file.h"

namespace {

class ScratchFile {
 public:
  ScratchFile() {
    // Memory-backed when the machine has it: every write is synced.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz-ini-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    directory_ = pattern;
    path_ = directory_ + "/settings.ini";
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = NextLine(input);
  const std::string_view key = NextLine(input);
  const std::string_view value = NextLine(input);
  {
    std::ofstream out(scratch.path(), std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }

  std::array<char, 16> buffer;
  buffer.fill('#');
  const std::size_t copied = ReadProfileString(scratch.path(), section, key, "default", buffer);
  if (copied >= buffer.size() || buffer[copied] != '\0') std::abort();
  ReadProfileInt(scratch.path(), section, key, -1);

  if (WriteProfileString(scratch.path(), section, key, value)) {
    std::string read_back;
    if (!ReadProfileValue(scratch.path(), section, key, read_back) || read_back != Trimmed(value)) std::abort();
  }
  return 0;
}
