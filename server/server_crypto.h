// The server's own cryptography, over OpenSSL's libcrypto and independent of
// the clients' code: the private half of its RSA key applied to raw 128-byte
// blocks (no padding), and triple-DES CBC under a 24-byte session key whose
// first 8 bytes are the chaining value, padded as PKCS #5 says.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kRsaBlock = 128;
inline constexpr std::size_t kTdesKeyBytes = 24;
inline constexpr std::size_t kTdesBlock = 8;

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};

// The server's RSA key pair, read once from a PEM file and shared read-only
// by every connection.
struct ServerKey {
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key;
};

// Reads a PEM private key; a key that is not 1024-bit RSA is refused. On
// failure the result holds no key and error says why.
ServerKey LoadServerKey(const std::string& path, std::string& error);

// output = input^d mod N, both 128 bytes big-endian. False when the input is
// not below N or the key is unusable.
bool RsaPrivateBlock(const ServerKey& key, std::span<const std::uint8_t, kRsaBlock> input,
                     std::span<std::uint8_t, kRsaBlock> output);

// Enciphers input with padding and appends the result (a whole number of
// blocks, 1 to 8 bytes longer than the input) to output.
bool TdesEncipher(std::span<const std::uint8_t, kTdesKeyBytes> key, std::span<const std::uint8_t> input,
                  std::vector<std::uint8_t>& output);

// Deciphers input (whole blocks) and checks and removes the padding; the
// plain bytes replace the contents of output. False on a length that is not
// a positive multiple of 8 or on bad padding.
bool TdesDecipher(std::span<const std::uint8_t, kTdesKeyBytes> key, std::span<const std::uint8_t> input,
                  std::vector<std::uint8_t>& output);

// The enciphered length of n plain bytes: n rounded down to a block, plus 8.
constexpr std::size_t PaddedSize(std::size_t n) { return n / kTdesBlock * kTdesBlock + kTdesBlock; }
