// RSA private blocks and triple-DES CBC through OpenSSL's EVP interface.
#include "server/server_crypto.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>

namespace {

// These deleters free each OpenSSL context and the key file on every return path.
struct PkeyContextDeleter {
  void operator()(EVP_PKEY_CTX* context) const noexcept { EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// One pass of des-ede3-cbc; the chaining value is the key's first 8 bytes.
bool RunTdes(std::span<const std::uint8_t, kTdesKeyBytes> key, std::span<const std::uint8_t> input, bool encipher,
             std::vector<std::uint8_t>& output) {
  // A fresh context each call, so no cipher state carries over between calls.
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context) return false;
  // The key's start is passed as the IV too; des-ede3-cbc reads 8 IV bytes, hence the chaining
  // value is the key's first 8. EVP padding stays on by default.
  if (EVP_CipherInit_ex(context.get(), EVP_des_ede3_cbc(), nullptr, key.data(), key.data(), encipher ? 1 : 0) != 1)
    return false;
  // Output is appended after what it already holds; one extra block is the most that padding can
  // add, e.g. 16 plain bytes encipher to 24.
  const std::size_t start = output.size();
  output.resize(start + input.size() + kTdesBlock);
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(context.get(), output.data() + start, &written, input.data(),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output.data() + start + written, &last) != 1) {
    // On failure the output is trimmed back to its previous length, dropping any partial result.
    output.resize(start);
    return false;
  }
  // The final step adds the padding block when enciphering and checks and strips it when
  // deciphering.
  output.resize(start + static_cast<std::size_t>(written + last));
  return true;
}

}  // namespace

ServerKey LoadServerKey(const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open the key file " + path;
    return {};
  }
  ServerKey result{std::unique_ptr<EVP_PKEY, PkeyDeleter>(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr))};
  if (!result.key) {
    error = "no private key in " + path;
    return {};
  }
  // Only 1024-bit RSA is accepted, a modulus of exactly kRsaBlock bytes.
  if (EVP_PKEY_get_base_id(result.key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(result.key.get()) != 1024) {
    error = "the key in " + path + " is not a 1024-bit RSA key";
    return {};
  }
  return result;
}

bool RsaPrivateBlock(const ServerKey& key, std::span<const std::uint8_t, kRsaBlock> input,
                     std::span<std::uint8_t, kRsaBlock> output) {
  if (!key.key) return false;
  std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new(key.key.get(), nullptr));
  // RSA_NO_PADDING makes decryption a bare modular power, with no padding checked or removed.
  if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) != 1)
    return false;
  std::size_t length = output.size();
  // Anything but a full 128-byte result is refused.
  return EVP_PKEY_decrypt(context.get(), output.data(), &length, input.data(), input.size()) == 1 &&
         length == kRsaBlock;
}

bool TdesEncipher(std::span<const std::uint8_t, kTdesKeyBytes> key, std::span<const std::uint8_t> input,
                  std::vector<std::uint8_t>& output) {
  // Unlike TdesDecipher, this keeps what output already holds and appends.
  return RunTdes(key, input, true, output);
}

bool TdesDecipher(std::span<const std::uint8_t, kTdesKeyBytes> key, std::span<const std::uint8_t> input,
                  std::vector<std::uint8_t>& output) {
  // Cleared first, so output is empty on every failure, including the ones caught before OpenSSL
  // is reached.
  output.clear();
  if (input.empty() || input.size() % kTdesBlock != 0) return false;
  return RunTdes(key, input, false, output);
}
