// SHA-1 of a 1 MiB buffer: ours against OpenSSL's EVP sha1.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "common/sha1.h"

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

std::vector<std::uint8_t> Buffer() {
  std::vector<std::uint8_t> buffer(kBufferBytes);
  // The i>>9 term shifts the 256-byte cycle of i*131 every 512 bytes, so bytes 0 and 512 are 0 and
  // 1 instead of equal.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return buffer;
}

void BM_Sha1Ours(benchmark::State& state) {
  // Filled before the loop, so only hashing is timed.
  const std::vector<std::uint8_t> buffer = Buffer();
  std::uint8_t digest[kSha1DigestBytes];
  for (auto _ : state) {
    // A fresh context each pass, so every iteration hashes the whole buffer from the start, as the
    // peer's re-initialised EVP context does.
    Sha1Context context;
    Sha1Init(context);
    Sha1Update(context, buffer);
    Sha1Final(context, digest);
    benchmark::DoNotOptimize(digest);
  }
  // Bytes rather than items, so the rate compared is bytes_per_second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void BM_Sha1Peer(benchmark::State& state) {
  const std::vector<std::uint8_t> buffer = Buffer();
  // EVP_MAX_MD_SIZE fits any digest; SHA-1 fills the first 20 bytes and sets length.
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  // Allocated once; EVP_DigestInit_ex resets it each pass, keeping allocation out of the timing.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned length = 0;
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, buffer.data(), buffer.size());
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

}  // namespace

BENCHMARK(BM_Sha1Ours)->Name("sha1/ours");
BENCHMARK(BM_Sha1Peer)->Name("sha1/peer");
