// RSA public operation on one 128-byte block: RsaPublicBlock against
// OpenSSL's raw (unpadded) public encryption with the same 1024-bit key.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/rsa_public.h"

namespace {

// Built once by Key() and shared by both benchmarks: key drives OpenSSL, modulus_text is the
// BN_bn2hex text of the same modulus handed to RsaPublicBlock, and block is the one input both
// sides process.
struct BenchKey {
  EVP_PKEY* key = nullptr;
  std::string modulus_text;
  std::array<std::uint8_t, kRsaBlockBytes> block{};
};

// One key for both sides, made once per run.
const BenchKey& Key() {
  // A function-local static is initialised once, on first call, so the 1024-bit key generation,
  // far slower than one operation, stays out of every timed loop.
  static const BenchKey made = [] {
    BenchKey k;
    k.key = EVP_RSA_gen(1024);
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(k.key, OSSL_PKEY_PARAM_RSA_N, &n);
    char* hex = BN_bn2hex(n);
    k.modulus_text = hex;
    OPENSSL_free(hex);
    BN_free(n);
    // Any fixed pattern serves; byte i is i*37+11 mod 256, so byte 1 is 48.
    for (std::size_t i = 0; i < k.block.size(); ++i) k.block[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Raw RSA needs the input below n: a 1024-bit modulus has its top bit set, so its first byte
    // is at least 0x80, while a leading 0x01 keeps the 128-byte value under 2^1017.
    k.block[0] = 0x01;  // below any 1024-bit modulus
    return k;
  }();
  return made;
}

void BM_RsaPublicOurs(benchmark::State& state) {
  const BenchKey& k = Key();
  std::array<std::uint8_t, kRsaBlockBytes> out{};
  for (auto _ : state) {
    int rc = RsaPublicBlock(k.block, out, k.modulus_text);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  // Each item is one block, so the rate read for the ratio is items_per_second.
  state.SetItemsProcessed(state.iterations());
}

void BM_RsaPublicPeer(benchmark::State& state) {
  const BenchKey& k = Key();
  // The context is prepared once outside the loop; without RSA_NO_PADDING the default padding
  // would change the work and refuse a full 128-byte input.
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.key, nullptr);
  EVP_PKEY_encrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
  std::array<std::uint8_t, kRsaBlockBytes> out{};
  for (auto _ : state) {
    // out_length is in and out, the space offered on entry and the bytes written on return, so it
    // is reset each pass.
    std::size_t out_length = out.size();
    int rc = EVP_PKEY_encrypt(ctx, out.data(), &out_length, k.block.data(), k.block.size());
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_PKEY_CTX_free(ctx);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RsaPublicOurs)->Name("rsa1024_public/ours");
BENCHMARK(BM_RsaPublicPeer)->Name("rsa1024_public/peer");
