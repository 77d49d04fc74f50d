// Hexadecimal text of byte strings: digests, keys and the public modulus.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Writes 2 x bytes.size() upper-case digits, high half first, no NUL.
// Returns the number of bytes encoded (0 when the destination is too small).
std::size_t HexEncode(std::span<char> destination, std::span<const unsigned char> bytes);

struct HexDecodeResult {
  bool ok;            // every requested byte was decoded
  std::size_t bytes;  // whole bytes written
};

// Decodes destination.size() bytes from text; stops at the first character that
// is not a hexadecimal digit, or at the end of text.
HexDecodeResult HexDecode(std::span<unsigned char> destination, std::string_view text);
