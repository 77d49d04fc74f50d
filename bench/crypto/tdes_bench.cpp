// Triple-DES CBC on a 1 MiB buffer, enciphering and deciphering without
// padding: ours beside OpenSSL's EVP des-ede3-cbc with the same key and
// chaining value. Each iteration includes the key setup, as a transfer does.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "common/tdes.h"

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// Twenty-four bytes, the three 8-byte DES keys that EDE3 takes.
constexpr std::array<unsigned char, 24> kKey = {0x3b, 0x38, 0x98, 0x37, 0x15, 0x20, 0xf7, 0x5e,
                                                0x92, 0x2f, 0xb5, 0x10, 0xc7, 0x1f, 0x43, 0x6e,
                                                0x4a, 0x80, 0x5b, 0x6d, 0xcb, 0x49, 0x13, 0xc2};

std::vector<unsigned char> Data() {
  // Eight bytes are allocated beyond kBufferSize; both sides are given kBufferSize as the length
  // to process.
  std::vector<unsigned char> data(kBufferSize + 8);
  // Byte i is i*131+7 mod 256, so byte 1 is 138.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  return data;
}

using EvpContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using EvpCipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;

// TdesSetup runs inside the loop, so each 1 MiB pass is timed with its key setup, as the peer's
// re-initialisation is; the context object itself is reused.
void Ours(benchmark::State& state, int direction) {
  std::vector<unsigned char> input = Data();
  std::vector<unsigned char> output(input.size());
  TdesContext context;
  for (auto _ : state) {
    TdesSetup(context, direction, kKey, TdesChainingValue(kKey.data(), 8));
    std::size_t length = TdesRun(context, input, output, kBufferSize, false);
    benchmark::DoNotOptimize(length);
    // ClobberMemory makes the writes to output count as observed, so the work that produced them
    // cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

void Peer(benchmark::State& state, int direction) {
  // An explicit fetch goes through the provider that holds the cipher.
  EvpCipher cipher(EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr), EVP_CIPHER_free);
  EvpContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // A missing cipher or context skips the benchmark with an error, and the ratio reporter leaves
  // runs with errors out of the ratio.
  if (!cipher || !context) {
    state.SkipWithError("OpenSSL has no DES-EDE3-CBC");
    return;
  }
  std::vector<unsigned char> input = Data();
  std::vector<unsigned char> output(input.size());
  // EVP_CipherInit_ex takes 1 to encipher and 0 to decipher.
  int encrypt = direction == kTdesEncipher ? 1 : 0;
  for (auto _ : state) {
    int length = 0;
    // Re-initialised every pass with kKey.data() also as IV, of which the cipher reads eight
    // bytes; with padding off the 1 MiB input, a multiple of the 8-byte block, is written whole by
    // EVP_CipherUpdate with no final call, and deciphering takes the pattern buffer as ciphertext
    // without any padding check.
    if (EVP_CipherInit_ex(context.get(), cipher.get(), nullptr, kKey.data(), kKey.data(), encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), output.data(), &length, input.data(), static_cast<int>(kBufferSize)) != 1) {
      state.SkipWithError("OpenSSL cipher failed");
      return;
    }
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferSize));
}

// BENCHMARK registers functions of State alone, so each direction gets a wrapper.
void EncryptOurs(benchmark::State& state) { Ours(state, kTdesEncipher); }
void EncryptPeer(benchmark::State& state) { Peer(state, kTdesEncipher); }
void DecryptOurs(benchmark::State& state) { Ours(state, kTdesDecipher); }
void DecryptPeer(benchmark::State& state) { Peer(state, kTdesDecipher); }

// The ratio reporter splits each name at its last slash into the pair and the side, ours or peer.
BENCHMARK(EncryptOurs)->Name("tdes_cbc_encrypt/ours");
BENCHMARK(EncryptPeer)->Name("tdes_cbc_encrypt/peer");
BENCHMARK(DecryptOurs)->Name("tdes_cbc_decrypt/ours");
BENCHMARK(DecryptPeer)->Name("tdes_cbc_decrypt/peer");

}  // namespace
