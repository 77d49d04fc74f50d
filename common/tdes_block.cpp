// Triple-DES key schedules and the portable cipher block chaining loops.
//
// A block enters the round domain through the initial permutation done as a
// few bit-group swaps, then runs 48 table-driven rounds (E with K1, D with K2,
// E with K3) without leaving it. The permutation is linear, so chaining XORs
// happen in the round domain too: enciphering a stream carries the chain there
// and keeps both permutations off the chain from one block to the next.
#include "common/tdes_block.h"

#include <bit>
#include <cstring>

#include "common/des_tables.h"

namespace tdes {
namespace {

#define TDES_INLINE [[gnu::always_inline]] inline

struct Halves {
  std::uint32_t l;
  std::uint32_t r;
};

TDES_INLINE std::uint32_t LoadBigEndian(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

TDES_INLINE void StoreBigEndian(std::uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Exchanges the bits of b selected by mask with those of a that sit n places higher.
TDES_INLINE void SwapBits(std::uint32_t& a, std::uint32_t& b, int n, std::uint32_t mask) {
  std::uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

// The initial permutation, leaving both halves in the round domain.
TDES_INLINE Halves Enter(const unsigned char* block) {
  std::uint32_t l = LoadBigEndian(block);
  std::uint32_t r = LoadBigEndian(block + 4);
  SwapBits(l, r, 4, 0x0f0f0f0f);
  SwapBits(l, r, 16, 0x0000ffff);
  SwapBits(r, l, 2, 0x33333333);
  SwapBits(r, l, 8, 0x00ff00ff);
  r = std::rotl(r, 1);
  SwapBits(l, r, 0, 0xaaaaaaaa);
  l = std::rotl(l, 1);
  // Both halves are now rotated left by one; the round domain wants right by three.
  return {std::rotr(l, 1 + des::kDomainRotation), std::rotr(r, 1 + des::kDomainRotation)};
}

// The inverse of Enter: the final permutation of (first, second).
TDES_INLINE void Leave(std::uint32_t first, std::uint32_t second, unsigned char* block) {
  std::uint32_t l = std::rotl(first, des::kDomainRotation);
  std::uint32_t r = std::rotl(second, 1 + des::kDomainRotation);
  SwapBits(l, r, 0, 0xaaaaaaaa);
  r = std::rotr(r, 1);
  SwapBits(r, l, 8, 0x00ff00ff);
  SwapBits(r, l, 2, 0x33333333);
  SwapBits(l, r, 16, 0x0000ffff);
  SwapBits(l, r, 4, 0x0f0f0f0f);
  StoreBigEndian(l, block);
  StoreBigEndian(r, block + 4);
}

// Hides how a value was computed, so that the compiler keeps the XORs in the
// order written: a balanced tree, and keys applied off the critical path,
// instead of one long chain.
TDES_INLINE std::uint32_t Opaque(std::uint32_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// The round function of the keyed half: u carries boxes 1, 3, 5, 7 and t
// boxes 2, 4, 6, 8 (see common/des_tables.h for where each box reads).
TDES_INLINE std::uint32_t Mix(std::uint32_t u, std::uint32_t t) {
  const auto& sp = des::kSp;
  std::uint32_t s1 = sp[0][u >> 24 & 63];
  std::uint32_t s3 = sp[2][u >> 16 & 63];
  std::uint32_t s5 = sp[4][u >> 8 & 63];
  std::uint32_t s7 = sp[6][u & 63];
  std::uint32_t s2 = sp[1][t >> 20 & 63];
  std::uint32_t s4 = sp[3][t >> 12 & 63];
  std::uint32_t s6 = sp[5][t >> 4 & 63];
  std::uint32_t s8 = sp[7][std::rotl(t, 4) & 63];
  std::uint32_t left = Opaque(Opaque(s1 ^ s2) ^ Opaque(s3 ^ s4));
  std::uint32_t right = Opaque(Opaque(s5 ^ s6) ^ Opaque(s7 ^ s8));
  return left ^ right;
}

// One round on a single block: x ^= Mix(u, t), where (u, t) is the other half
// keyed for this round; then (u, t) becomes the new x keyed with next[0] and
// next[1]. The key goes into the old x while the round still runs, so the
// next round waits only for Mix.
TDES_INLINE void RoundThenKey(std::uint32_t& x, std::uint32_t& u, std::uint32_t& t, const std::uint32_t* next) {
  std::uint32_t f = Mix(u, t);
  std::uint32_t keyed_u = Opaque(x ^ next[0]);
  std::uint32_t keyed_t = Opaque(x ^ next[1]);
  x ^= f;
  u = keyed_u ^ f;
  t = keyed_t ^ f;
}

// Sixteen rounds of one DES key on a single block: x is updated first, from
// y, which (u, t) holds keyed for the first round.
TDES_INLINE void DesRounds(std::uint32_t& x, std::uint32_t& y, std::uint32_t& u, std::uint32_t& t,
                           const std::uint32_t* k) {
#pragma GCC unroll 7
  for (int i = 0; i < 28; i += 4) {
    RoundThenKey(x, u, t, k + i + 2);
    RoundThenKey(y, u, t, k + i + 4);
  }
  RoundThenKey(x, u, t, k + 30);
  y ^= Mix(u, t);
}

// The 48 rounds on a single block (a, b) in the round domain. The output
// before the final permutation is (b, a). Between two DES keys the halves
// swap roles, so the round after the sixteenth again updates the same half.
TDES_INLINE void TripleRounds(std::uint32_t& a, std::uint32_t& b, const std::uint32_t* k) {
  std::uint32_t u = b ^ k[0];
  std::uint32_t t = b ^ k[1];
  DesRounds(a, b, u, t, k);
  u = a ^ k[32];
  t = a ^ k[33];
  DesRounds(b, a, u, t, k + 32);
  u = b ^ k[64];
  t = b ^ k[65];
  DesRounds(a, b, u, t, k + 64);
}

// The 48 rounds on several independent blocks at once, interleaved round by
// round so that the processor overlaps their table look-ups.
template <int N>
TDES_INLINE void DesRoundsInterleaved(std::uint32_t (&x)[N], std::uint32_t (&y)[N], const std::uint32_t* k) {
#pragma GCC unroll 8
  for (int i = 0; i < 32; i += 4) {
    for (int s = 0; s < N; ++s) x[s] ^= Mix(y[s] ^ k[i], y[s] ^ k[i + 1]);
    for (int s = 0; s < N; ++s) y[s] ^= Mix(x[s] ^ k[i + 2], x[s] ^ k[i + 3]);
  }
}

template <int N>
TDES_INLINE void TripleRoundsInterleaved(std::uint32_t (&a)[N], std::uint32_t (&b)[N], const std::uint32_t* k) {
  DesRoundsInterleaved(a, b, k);
  DesRoundsInterleaved(b, a, k + 32);
  DesRoundsInterleaved(a, b, k + 64);
}

}  // namespace

DesSchedule EncipherSchedule(std::span<const unsigned char, 8> key) {
  std::uint64_t bits = 0;
  for (unsigned char byte : key) bits = bits << 8 | byte;
  auto key_bit = [&](int n) { return static_cast<std::uint32_t>(bits >> (64 - n) & 1); };

  std::uint32_t c = 0;
  std::uint32_t d = 0;
  for (int i = 0; i < 28; ++i) c = c << 1 | key_bit(des::kPc1[i]);
  for (int i = 28; i < 56; ++i) d = d << 1 | key_bit(des::kPc1[i]);

  DesSchedule schedule{};
  for (int round = 0; round < 16; ++round) {
    int shift = des::kKeyShifts[round];
    c = (c << shift | c >> (28 - shift)) & 0x0fffffff;
    d = (d << shift | d >> (28 - shift)) & 0x0fffffff;
    std::uint64_t cd = std::uint64_t{c} << 28 | d;
    std::uint32_t odd_boxes = 0;
    std::uint32_t even_boxes = 0;
    for (int box = 0; box < 8; ++box) {
      std::uint32_t six = 0;
      for (int i = 0; i < 6; ++i) six = six << 1 | static_cast<std::uint32_t>(cd >> (56 - des::kPc2[6 * box + i]) & 1);
      std::uint32_t placed = std::rotl(six, des::BoxWindow(box));
      (box % 2 == 0 ? odd_boxes : even_boxes) |= placed;  // box 0 is S1
    }
    schedule[2 * round] = odd_boxes;
    schedule[2 * round + 1] = even_boxes;
  }
  return schedule;
}

DesSchedule Reversed(const DesSchedule& schedule) {
  DesSchedule reversed{};
  for (int round = 0; round < 16; ++round) {
    reversed[2 * round] = schedule[2 * (15 - round)];
    reversed[2 * round + 1] = schedule[2 * (15 - round) + 1];
  }
  return reversed;
}

TripleSchedule Join(const DesSchedule& first, const DesSchedule& second, const DesSchedule& third) {
  TripleSchedule joined{};
  std::memcpy(joined.data(), first.data(), sizeof first);
  std::memcpy(joined.data() + 32, second.data(), sizeof second);
  std::memcpy(joined.data() + 64, third.data(), sizeof third);
  return joined;
}

void CbcEncipher(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                 std::span<unsigned char> output) {
  Halves carried = Enter(chain.data());
  for (std::size_t i = 0; i + 8 <= input.size(); i += 8) {
    Halves plain = Enter(input.data() + i);
    std::uint32_t a = plain.l ^ carried.l;
    std::uint32_t b = plain.r ^ carried.r;
    TripleRounds(a, b, schedule.data());
    carried = {b, a};
    Leave(b, a, output.data() + i);
  }
  Leave(carried.l, carried.r, chain.data());
}

void CbcDecipherPortable(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                         std::span<unsigned char> output) {
  constexpr int kWays = 4;
  Halves previous = Enter(chain.data());
  std::size_t i = 0;
  for (; i + 8 * kWays <= input.size(); i += 8 * kWays) {
    Halves cipher[kWays];
    std::uint32_t a[kWays];
    std::uint32_t b[kWays];
    for (int s = 0; s < kWays; ++s) {
      cipher[s] = Enter(input.data() + i + 8 * s);
      a[s] = cipher[s].l;
      b[s] = cipher[s].r;
    }
    TripleRoundsInterleaved(a, b, schedule.data());
    for (int s = 0; s < kWays; ++s) {
      Leave(b[s] ^ previous.l, a[s] ^ previous.r, output.data() + i + 8 * s);
      previous = cipher[s];
    }
  }
  for (; i + 8 <= input.size(); i += 8) {
    Halves cipher = Enter(input.data() + i);
    std::uint32_t a = cipher.l;
    std::uint32_t b = cipher.r;
    TripleRounds(a, b, schedule.data());
    Leave(b ^ previous.l, a ^ previous.r, output.data() + i);
    previous = cipher;
  }
  Leave(previous.l, previous.r, chain.data());
}

void CbcDecipher(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                 std::span<unsigned char> output) {
  static const bool vector = HasVectorDecipher();
  if (vector)
    CbcDecipherVector(schedule, chain, input, output);
  else
    CbcDecipherPortable(schedule, chain, input, output);
}

}  // namespace tdes
