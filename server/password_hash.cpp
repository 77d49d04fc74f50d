// PBKDF2-HMAC-SHA-256 through OpenSSL, compared in constant time.
#include "server/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "common/hex.h"

namespace {

// The scheme is the first of the four stored parts; PasswordMatches refuses any other scheme.
constexpr std::string_view kScheme = "pbkdf2-sha256";
// New hashes use 10000 iterations, but each stored text carries its own count, so changing this
// leaves old hashes verifiable.
constexpr int kIterations = 10000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

bool Derive(std::string_view password, std::span<const unsigned char> salt, int iterations,
            std::span<unsigned char, kHashBytes> out) {
  // Returns false when OpenSSL reports failure; the sizes are narrowed to int because the call
  // takes ints.
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                           out.data()) == 1;
}

std::string HexOf(std::span<const unsigned char> bytes) {
  // Two hex digits per byte; the text is sized first because HexEncode writes into it.
  std::string text(bytes.size() * 2, '0');
  HexEncode(text, bytes);
  return text;
}

// Splits "a$b$c$d" into its four parts; false for any other shape.
bool SplitStored(std::string_view stored, std::array<std::string_view, 4>& parts) {
  // Example: "a$b$c$d" gives a, b, c, d; "a$b$c" fails at the third search, and "a$b$c$d$e" fails
  // because the last part still holds a '$'.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dollar = stored.find('$');
    if (dollar == std::string_view::npos) return false;
    parts[i] = stored.substr(0, dollar);
    stored.remove_prefix(dollar + 1);
  }
  parts[3] = stored;
  return stored.find('$') == std::string_view::npos;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  std::array<unsigned char, kSaltBytes> salt{};
  std::array<unsigned char, kHashBytes> hash{};
  // A failed random source or derivation returns an empty text instead of a hash.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 || !Derive(password, salt, kIterations, hash))
    return {};
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + HexOf(salt) + "$" + HexOf(hash);
}

bool PasswordMatches(std::string_view password, std::string_view stored) {
  std::array<std::string_view, 4> parts;
  if (!SplitStored(stored, parts) || parts[0] != kScheme) return false;
  int iterations = 0;
  const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The count must parse completely, digits only, and lie between 1 and 10000000; trailing text or
  // zero rejects the stored text.
  if (error != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1 || iterations > 10000000)
    return false;
  std::array<unsigned char, kSaltBytes> salt{};
  std::array<unsigned char, kHashBytes> expected{};
  std::array<unsigned char, kHashBytes> actual{};
  // The salt and the hash must be exactly 32 and 64 hex digits and decode without error before any
  // derivation.
  if (parts[2].size() != 2 * kSaltBytes || parts[3].size() != 2 * kHashBytes || !HexDecode(salt, parts[2]).ok ||
      !HexDecode(expected, parts[3]).ok || !Derive(password, salt, iterations, actual))
    return false;
  // CRYPTO_memcmp takes the same time whichever byte differs, so the result doesn't show how much
  // of the hash matched.
  return CRYPTO_memcmp(expected.data(), actual.data(), kHashBytes) == 0;
}
