// Hexadecimal encoding and decoding.
#include "common/hex.h"

namespace {

// Both letter cases are accepted, though HexEncode writes upper case only.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::size_t HexEncode(std::span<char> destination, std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Each byte needs two characters, so a five-character destination holds at most two bytes; an
  // empty byte span also returns 0.
  if (destination.size() / 2 < bytes.size()) return 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    destination[2 * i] = kDigits[bytes[i] >> 4];
    destination[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return bytes.size();
}

HexDecodeResult HexDecode(std::span<unsigned char> destination, std::string_view text) {
  for (std::size_t i = 0; i < destination.size(); ++i) {
    // Both digits of a pair must be present: "4A5" into two bytes writes 0x4A and returns false
    // with 1.
    if (2 * i + 1 >= text.size()) return {false, i};
    int high = DigitValue(text[2 * i]);
    int low = DigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return {false, i};
    destination[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return {true, destination.size()};
}
