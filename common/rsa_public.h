// The RSA public operation on 128-byte blocks under the server's 1024-bit
// modulus and the exponent 65537, without padding.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t kRsaBlockBytes = 128;
inline constexpr std::size_t kRsaModulusDigits = 256;

// Failure of the public operation; OR-ed with the arithmetic code of the
// failing step (common/bigint.h) when there is one.
inline constexpr int kRsaPublicFailed = 0x310;

// output = input^65537 mod N, both big-endian. N is read from the first 256
// characters of modulus_text as hexadecimal digits, most significant first;
// only the digits after the last character that is no digit count. An input
// not below N gives kRsaPublicFailed; on any failure output is left as it was.
int RsaPublicBlock(std::span<const std::uint8_t, kRsaBlockBytes> input,
                   std::span<std::uint8_t, kRsaBlockBytes> output, std::string_view modulus_text);
