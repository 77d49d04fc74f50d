// SHA-1 context handling (buffering, padding, length) and the portable block
// function.
#include "common/sha1.h"

#include <algorithm>
#include <bit>

#include "common/secure_wipe.h"
#include "common/sha1_blocks.h"

namespace {

// Sha1Init loads these five words into the state before every hash, as SHA-1 prescribes.
constexpr std::array<std::uint32_t, 5> kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                        0xC3D2E1F0};

// p[0] becomes the most significant byte: bytes 01 02 03 04 load as 0x01020304.
std::uint32_t LoadBigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The engine was chosen by Sha1Init and stored in sha_instructions.
void ProcessBlocks(Sha1Context& context, std::span<const std::uint8_t> blocks) {
#ifdef VELTRANE_SHA1_INSTRUCTIONS
  if (context.sha_instructions) {
    Sha1BlocksShaInstructions(context.state, blocks);
    return;
  }
#endif
  Sha1BlocksPortable(context.state, blocks);
}

}  // namespace

void Sha1BlocksPortable(std::span<std::uint32_t, 5> state, std::span<const std::uint8_t> blocks) {
  std::uint32_t w[16];
  for (std::size_t offset = 0; offset + kSha1BlockBytes <= blocks.size(); offset += kSha1BlockBytes) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Each round computes the new a and shifts the others down one place, with b rotated by 30 on
    // its way into c.
    const auto round = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
      const std::uint32_t t = std::rotl(a, 5) + f + e + k + word;
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = t;
    };
    // The message schedule lives in a ring of 16 words.
    const auto schedule = [&](int i) {
      // Word i is rotl1 of words i-3, i-8, i-14 and i-16, found at slots (i+13), (i+8), (i+2) and
      // i mod 16; the slot is overwritten only after its old value is read.
      w[i & 15] = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      return w[i & 15];
    };
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      w[i] = LoadBigEndian(blocks.data() + offset + 4 * i);
      round((b & c) | (~b & d), 0x5A827999, w[i]);
    }
#pragma GCC unroll 4
    for (int i = 16; i < 20; ++i) round((b & c) | (~b & d), 0x5A827999, schedule(i));
#pragma GCC unroll 20
    for (int i = 20; i < 40; ++i) round(b ^ c ^ d, 0x6ED9EBA1, schedule(i));
#pragma GCC unroll 20
    for (int i = 40; i < 60; ++i) round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, schedule(i));
#pragma GCC unroll 20
    for (int i = 60; i < 80; ++i) round(b ^ c ^ d, 0xCA62C1D6, schedule(i));
    // Adding the working variables back into the state chains each block to the next.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
  SecureWipeObject(w);
}

bool Sha1HasShaInstructions() {
#ifdef VELTRANE_SHA1_INSTRUCTIONS
  return ShaInstructionsPresent();
#else
  return false;
#endif
}

void Sha1Init(Sha1Context& context, Sha1Engine engine) {
  context.state = kInitialState;
  context.bit_length = 0;
  context.buffer.fill(0);
  // kPortable always clears the flag; kAutomatic sets it only where the instructions are present.
  context.sha_instructions = engine == Sha1Engine::kAutomatic && Sha1HasShaInstructions();
}

void Sha1Update(Sha1Context& context, std::span<const std::uint8_t> bytes) {
  // The bytes waiting in the buffer are the total byte count mod 64: after 70 bytes, 6 wait there.
  std::size_t buffered = (context.bit_length / 8) % kSha1BlockBytes;
  context.bit_length += std::uint64_t{bytes.size()} * 8;
  if (buffered != 0) {
    // With 6 buffered and 100 new bytes, 58 complete the block, it is hashed, and the remaining 42
    // go to the buffer below.
    const std::size_t taken = std::min(kSha1BlockBytes - buffered, bytes.size());
    std::copy_n(bytes.begin(), taken, context.buffer.begin() + static_cast<std::ptrdiff_t>(buffered));
    bytes = bytes.subspan(taken);
    if (buffered + taken < kSha1BlockBytes) return;
    ProcessBlocks(context, context.buffer);
  }
  // Whole blocks straight from the caller's bytes, the rest into the buffer.
  const std::size_t whole = bytes.size() - bytes.size() % kSha1BlockBytes;
  if (whole != 0) ProcessBlocks(context, bytes.first(whole));
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), context.buffer.begin());
}

int Sha1Final(Sha1Context& context, std::span<std::uint8_t, kSha1DigestBytes> digest) {
  const std::uint64_t bit_length = context.bit_length;
  std::size_t used = (bit_length / 8) % kSha1BlockBytes;
  // 0x80, zeros up to 56 bytes modulo 64, then the bit length big-endian.
  context.buffer[used++] = 0x80;
  // With 55 bytes buffered, 0x80 lands at byte 55 and the length still fits; from 56 on, the block
  // is closed with zeros and a second block carries the length.
  if (used > kSha1BlockBytes - 8) {
    std::fill(context.buffer.begin() + static_cast<std::ptrdiff_t>(used), context.buffer.end(), 0);
    ProcessBlocks(context, context.buffer);
    used = 0;
  }
  std::fill(context.buffer.begin() + static_cast<std::ptrdiff_t>(used), context.buffer.end() - 8, 0);
  for (int i = 0; i < 8; ++i) context.buffer[kSha1BlockBytes - 1 - i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
  ProcessBlocks(context, context.buffer);
  for (std::size_t i = 0; i < kSha1DigestBytes; ++i) {
    // Each state word is written most significant byte first: digest bytes 0 to 3 come from
    // state[0].
    digest[i] = static_cast<std::uint8_t>(context.state[i / 4] >> (24 - 8 * (i % 4)));
  }
  SecureWipeObject(context);
  return 0;
}
