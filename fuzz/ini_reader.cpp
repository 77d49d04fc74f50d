// The settings-file reader and writer on arbitrary files and names.
// Input: a section line, a key line, a value line, then the file's text.
// Beyond not crashing: a read never overruns its buffer, and a write that
// succeeds reads back as the value written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/profile_file.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("ini");
  static const std::string path = scratch.Path("settings.ini");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = NextLine(input);
  const std::string_view key = NextLine(input);
  const std::string_view value = NextLine(input);
  WriteBytes(path, input);

  std::array<char, 16> buffer;
  buffer.fill('#');
  const std::size_t copied = ReadProfileString(path, section, key, "default", buffer);
  if (copied >= buffer.size() || buffer[copied] != '\0') std::abort();
  ReadProfileInt(path, section, key, -1);

  if (WriteProfileString(path, section, key, value)) {
    std::string read_back;
    if (!ReadProfileValue(path, section, key, read_back) || read_back != Trimmed(value)) std::abort();
  }
  return 0;
}
