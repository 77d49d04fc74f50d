// The cipher and digest streams over EVP.
#include "server/stream_crypto.h"

#include "common/hex.h"

bool TdesDecipherStream::Start(std::span<const std::uint8_t, kTdesKeyBytes> key) {
  context_.reset(EVP_CIPHER_CTX_new());
  // EVP keeps padding on by default for this cipher, and Finish checks it. The reset frees any
  // earlier context, so Start can begin a new stream.
  return context_ && EVP_DecryptInit_ex(context_.get(), EVP_des_ede3_cbc(), nullptr, key.data(), key.data()) == 1;
}

std::ptrdiff_t TdesDecipherStream::Update(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // EVP may write one block more than the input: the block it held back from the previous call.
  if (!context_ || output.size() < input.size() + kTdesBlock) return -1;
  int written = 0;
  if (EVP_DecryptUpdate(context_.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
    return -1;
  return written;
}

std::ptrdiff_t TdesDecipherStream::Finish(std::span<std::uint8_t> output) {
  if (!context_ || output.size() < kTdesBlock) return -1;
  int written = 0;
  if (EVP_DecryptFinal_ex(context_.get(), output.data(), &written) != 1) return -1;
  return written;
}

bool DigestStream::Start(bool sha256) {
  // Calling Start again discards any digest still in progress.
  context_.reset(EVP_MD_CTX_new());
  return context_ && EVP_DigestInit_ex(context_.get(), sha256 ? EVP_sha256() : EVP_sha1(), nullptr) == 1;
}

bool DigestStream::Update(std::span<const std::uint8_t> bytes) {
  return context_ && EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1;
}

std::string DigestStream::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return {};
  // text is sized for two digits per byte and HexEncode fills it in place: SHA-1 gives 40 digits,
  // SHA-256 gives 64.
  std::string text(2 * length, '0');
  HexEncode(text, std::span<const unsigned char>(digest, length));
  return text;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  DigestStream digest;
  // Any failure along the way yields an empty string.
  if (!digest.Start(true) || !digest.Update(bytes)) return {};
  return digest.FinishHex();
}
