// The SHA-1 of bytes in memory as 40 upper-case hexadecimal digits, the form
// the programs exchange, for tests that compare contents by digest.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/hex.h"
#include "common/sha1.h"

inline std::string Sha1Text(std::span<const std::uint8_t> bytes) {
  Sha1Context context;
  Sha1Init(context);
  Sha1Update(context, bytes);
  std::array<std::uint8_t, kSha1DigestBytes> digest{};
  Sha1Final(context, digest);
  std::string text(2 * kSha1DigestBytes, '0');
  HexEncode(text, digest);
  return text;
}

inline std::string Sha1Text(std::string_view bytes) {
  return Sha1Text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
