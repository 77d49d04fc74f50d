// Streams through OpenSSL's EVP interface: triple-DES CBC deciphering of a
// stream that arrives in pieces (chaining value = the key's first 8 bytes,
// padding checked at its end), and SHA digests as upper-case hexadecimal text.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "server/server_crypto.h"

class TdesDecipherStream {
 public:
  // Starts a stream under key; false when OpenSSL cannot.
  bool Start(std::span<const std::uint8_t, kTdesKeyBytes> key);
  // Deciphers input into output, which must hold input.size() + 8 bytes (the
  // last whole block is held back until the next piece or the end). The
  // bytes written, or -1.
  std::ptrdiff_t Update(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
  // The last block without its padding into output (8 bytes); the bytes
  // written, or -1 when the stream is not whole blocks or its padding is bad.
  std::ptrdiff_t Finish(std::span<std::uint8_t> output);

 private:
  struct Deleter {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
  };
  std::unique_ptr<EVP_CIPHER_CTX, Deleter> context_;
};

class DigestStream {
 public:
  // Starts a SHA-1 digest, or SHA-256 with sha256.
  bool Start(bool sha256 = false);
  bool Update(std::span<const std::uint8_t> bytes);
  // The digest as upper-case hexadecimal digits; empty on failure.
  std::string FinishHex();

 private:
  struct Deleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Deleter> context_;
};

// SHA-256 of bytes as upper-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
