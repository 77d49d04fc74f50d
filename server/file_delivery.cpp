// Reading, enciphering and handing out a stored file in chunks.
#include "server/file_delivery.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

std::unique_ptr<FileDelivery> FileDelivery::Open(const std::string& path, std::int64_t offset, std::int64_t length,
                                                 const SessionKey& key, std::string temporary, std::string& error) {
  auto delivery = std::make_unique<FileDelivery>(OpenKey{});
  delivery->temporary_ = std::move(temporary);  // removed by the destructor on every path from here
  delivery->file_.reset(std::fopen(path.c_str(), "rb"));
  if (!delivery->file_ || offset < 0 || length < 1 || fseeko(delivery->file_.get(), offset, SEEK_SET) != 0) {
    error = "cannot read " + path;
    return nullptr;
  }
  delivery->cipher_.reset(EVP_CIPHER_CTX_new());
  if (!delivery->cipher_ ||
      EVP_EncryptInit_ex(delivery->cipher_.get(), EVP_des_ede3_cbc(), nullptr, key.data(), key.data()) != 1) {
    error = "cannot start the cipher";
    return nullptr;
  }
  delivery->remaining_ = length;
  return delivery;
}

FileDelivery::~FileDelivery() {
  file_.reset();
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

std::span<const std::uint8_t> FileDelivery::Next(std::size_t chunk_size) {
  if (failed_ || finished() || chunk_size < 8) return {};
  std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(chunk_size / 8 * 8, remaining_));
  // The last chunk carries the padding (up to 8 bytes more). When that would
  // overflow the chunk the client sized its buffer for, the last 8 plain bytes
  // go out on their own in one more chunk.
  if (static_cast<std::int64_t>(wanted) == remaining_ && (wanted / 8 + 1) * 8 > chunk_size && wanted > 8) wanted -= 8;
  plain_.resize(wanted);
  out_.resize(wanted + 16);
  if (std::fread(plain_.data(), 1, wanted, file_.get()) != wanted) {
    failed_ = true;
    return {};
  }
  remaining_ -= static_cast<std::int64_t>(wanted);
  int written = 0;
  int last = 0;
  if (EVP_EncryptUpdate(cipher_.get(), out_.data(), &written, plain_.data(), static_cast<int>(wanted)) != 1 ||
      (remaining_ == 0 && EVP_EncryptFinal_ex(cipher_.get(), out_.data() + written, &last) != 1)) {
    failed_ = true;
    return {};
  }
  if (remaining_ == 0) finalized_ = true;
  return std::span<const std::uint8_t>(out_).first(static_cast<std::size_t>(written + last));
}
