// Triple-DES through OpenSSL's EVP interface: the independent reference that
// the cipher tests compare against. No padding; data is whole blocks.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <span>
#include <vector>

// Selects the OpenSSL triple-DES cipher for OpensslTdes. That function runs one whole operation in
// a fresh context: init, padding switched off, one update and one final call. The output is cut to
// the bytes those two calls wrote, and a failure at any step gives an empty vector.
enum class OpensslMode { kCbc, kEcb };

inline std::vector<unsigned char> OpensslTdes(bool encrypt, OpensslMode mode, std::span<const unsigned char> key,
                                              std::span<const unsigned char> iv,
                                              std::span<const unsigned char> data) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const EVP_CIPHER* cipher = mode == OpensslMode::kCbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb();
  // Eight spare bytes leave room for whatever the final call writes after the update's output.
  std::vector<unsigned char> out(data.size() + 8);
  int length = 0;
  int final_length = 0;
  // The && chain stops at the first failing call, and the unique_ptr frees the context on every
  // return.
  bool ok = EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) == 1 &&
            EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
            EVP_CipherUpdate(context.get(), out.data(), &length, data.data(), static_cast<int>(data.size())) == 1 &&
            EVP_CipherFinal_ex(context.get(), out.data() + length, &final_length) == 1;
  if (!ok) return {};
  out.resize(static_cast<std::size_t>(length + final_length));
  return out;
}
