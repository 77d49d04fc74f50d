// Integer settings written to the INI settings file.
#include "common/profile_int.h"

#include <array>
#include <charconv>

#include "platform/profile_file.h"

bool WriteProfileInt(std::string_view section, std::string_view key, long value, std::string_view path) {
  std::array<char, 24> text;
  auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  (void)error;  // 24 bytes hold every long
  return WriteProfileString(path, section, key, std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
}
