// Triple-DES CBC deciphering of sixteen blocks at once with AVX-512.
//
// Deciphering has no chain from one block to the next, so sixteen blocks run
// side by side, one per 32-bit lane. A box look-up of 64 entries is two
// two-register permutes: one over entries 0-31, and one over the XOR of
// entries 32-63 with entries 0-31, kept only in the lanes whose sixth index
// bit is set. Only functions marked VECTOR_CODE use the instructions, and
// only after HasVectorDecipher() said yes.
#include <cstring>

#include "common/cpu_features.h"
#include "common/des_tables.h"
#include "common/tdes_block.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 header builds its "undefined" vectors from themselves,
// which trips the uninitialised-value warnings wherever a shift is inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace tdes {

#if defined(__x86_64__)

namespace {

#define VECTOR_CODE [[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline

// One box as four vectors: entries 0-15, 16-31, (32-47)^(0-15), (48-63)^(16-31).
struct alignas(64) BoxVectors {
  std::uint32_t part[4][16];
};

constexpr std::array<BoxVectors, 8> BuildBoxVectors() {
  std::array<BoxVectors, 8> boxes{};
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 16; ++i) {
      boxes[j].part[0][i] = des::kSp[j][i];
      boxes[j].part[1][i] = des::kSp[j][16 + i];
      boxes[j].part[2][i] = des::kSp[j][32 + i] ^ des::kSp[j][i];
      boxes[j].part[3][i] = des::kSp[j][48 + i] ^ des::kSp[j][16 + i];
    }
  return boxes;
}

constexpr std::array<BoxVectors, 8> kBoxVectors = BuildBoxVectors();

struct Looked {
  __m512i low;
  __m512i high;
};

// Box j looked up for the six bits at bit `window` of each lane of keyed.
template <int j, int window>
VECTOR_CODE Looked LookUp(__m512i keyed) {
  __m512i index;
  __mmask16 upper;
  if constexpr (window > 26) {  // the box wraps around bit 0
    index = _mm512_rol_epi32(keyed, 32 - window);
    upper = _mm512_test_epi32_mask(index, _mm512_set1_epi32(1 << 5));
  } else {
    index = window == 0 ? keyed : _mm512_srli_epi32(keyed, window);
    upper = _mm512_test_epi32_mask(keyed, _mm512_set1_epi32(1 << (window + 5)));
  }
  const BoxVectors& box = kBoxVectors[j];
  __m512i low = _mm512_permutex2var_epi32(_mm512_load_si512(box.part[0]), index, _mm512_load_si512(box.part[1]));
  __m512i high = _mm512_maskz_permutex2var_epi32(upper, _mm512_load_si512(box.part[2]), index,
                                                 _mm512_load_si512(box.part[3]));
  return {low, high};
}

constexpr int kXor3 = 0x96;

VECTOR_CODE __m512i Xor3(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi32(a, b, c, kXor3); }

// One round on sixteen blocks: x ^= the round function of y under key k.
VECTOR_CODE void Round(__m512i& x, __m512i y, const std::uint32_t* k) {
  __m512i u = _mm512_xor_si512(y, _mm512_set1_epi32(static_cast<int>(k[0])));
  __m512i t = _mm512_xor_si512(y, _mm512_set1_epi32(static_cast<int>(k[1])));
  Looked s1 = LookUp<0, des::BoxWindow(0)>(u);
  Looked s3 = LookUp<2, des::BoxWindow(2)>(u);
  Looked s5 = LookUp<4, des::BoxWindow(4)>(u);
  Looked s7 = LookUp<6, des::BoxWindow(6)>(u);
  Looked s2 = LookUp<1, des::BoxWindow(1)>(t);
  Looked s4 = LookUp<3, des::BoxWindow(3)>(t);
  Looked s6 = LookUp<5, des::BoxWindow(5)>(t);
  Looked s8 = LookUp<7, des::BoxWindow(7)>(t);
  __m512i p = Xor3(s1.low, s1.high, s2.low);
  __m512i q = Xor3(s2.high, s3.low, s3.high);
  __m512i r = Xor3(s4.low, s4.high, s5.low);
  __m512i s = Xor3(s5.high, s6.low, s6.high);
  __m512i v = Xor3(s7.low, s7.high, s8.low);
  __m512i w = Xor3(x, s8.high, p);
  x = Xor3(Xor3(q, r, s), v, w);
}

VECTOR_CODE void DesRounds(__m512i& x, __m512i& y, const std::uint32_t* k) {
#pragma GCC unroll 8
  for (int i = 0; i < 32; i += 4) {
    Round(x, y, k + i);
    Round(y, x, k + i + 2);
  }
}

// Exchanges the bits of b selected by mask with those of a that sit n places higher.
template <int n>
VECTOR_CODE void SwapBits(__m512i& a, __m512i& b, std::uint32_t mask) {
  constexpr int kAndOfXor = 0x28;  // (first ^ second) & third
  __m512i t = _mm512_ternarylogic_epi32(n == 0 ? a : _mm512_srli_epi32(a, n), b,
                                        _mm512_set1_epi32(static_cast<int>(mask)), kAndOfXor);
  b = _mm512_xor_si512(b, t);
  a = _mm512_xor_si512(a, n == 0 ? t : _mm512_slli_epi32(t, n));
}

// The initial permutation of sixteen blocks, halves given as big-endian words.
VECTOR_CODE void Enter(__m512i& l, __m512i& r) {
  SwapBits<4>(l, r, 0x0f0f0f0f);
  SwapBits<16>(l, r, 0x0000ffff);
  SwapBits<2>(r, l, 0x33333333);
  SwapBits<8>(r, l, 0x00ff00ff);
  r = _mm512_rol_epi32(r, 1);
  SwapBits<0>(l, r, 0xaaaaaaaa);
  l = _mm512_ror_epi32(l, des::kDomainRotation);
  r = _mm512_ror_epi32(r, 1 + des::kDomainRotation);
}

// The inverse of Enter.
VECTOR_CODE void Leave(__m512i& l, __m512i& r) {
  l = _mm512_rol_epi32(l, des::kDomainRotation);
  r = _mm512_rol_epi32(r, 1 + des::kDomainRotation);
  SwapBits<0>(l, r, 0xaaaaaaaa);
  r = _mm512_ror_epi32(r, 1);
  SwapBits<8>(r, l, 0x00ff00ff);
  SwapBits<2>(r, l, 0x33333333);
  SwapBits<16>(l, r, 0x0000ffff);
  SwapBits<4>(l, r, 0x0f0f0f0f);
}

// Reverses the bytes of every 32-bit word.
VECTOR_CODE __m512i SwapBytes(__m512i v) {
  return _mm512_shuffle_epi8(v, _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203));
}

// Sixteen blocks from 128 bytes: the left halves in l, the right halves in r.
VECTOR_CODE void Load(const unsigned char* bytes, __m512i& l, __m512i& r) {
  __m512i first = SwapBytes(_mm512_loadu_si512(bytes));
  __m512i second = SwapBytes(_mm512_loadu_si512(bytes + 64));
  l = _mm512_permutex2var_epi32(first, _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0),
                                second);
  r = _mm512_permutex2var_epi32(first, _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1),
                                second);
}

VECTOR_CODE void Store(__m512i l, __m512i r, unsigned char* bytes) {
  __m512i first =
      _mm512_permutex2var_epi32(l, _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0), r);
  __m512i second =
      _mm512_permutex2var_epi32(l, _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8), r);
  _mm512_storeu_si512(bytes, SwapBytes(first));
  _mm512_storeu_si512(bytes + 64, SwapBytes(second));
}

[[gnu::target("avx512f,avx512bw")]] std::size_t DecipherGroups(const TripleSchedule& schedule, Block& chain,
                                                               std::span<const unsigned char> input,
                                                               std::span<unsigned char> output) {
  constexpr std::size_t kGroup = 128;
  const std::uint32_t* k = schedule.data();
  auto word = [&](int at) {
    return static_cast<int>(std::uint32_t{chain[at]} << 24 | std::uint32_t{chain[at + 1]} << 16 |
                            std::uint32_t{chain[at + 2]} << 8 | chain[at + 3]);
  };
  // Lane 15 of the carried halves is the previous ciphertext block.
  __m512i carried_l = _mm512_set1_epi32(word(0));
  __m512i carried_r = _mm512_set1_epi32(word(4));
  Enter(carried_l, carried_r);

  std::size_t done = 0;
  for (; done + kGroup <= input.size(); done += kGroup) {
    __m512i cipher_l;
    __m512i cipher_r;
    Load(input.data() + done, cipher_l, cipher_r);
    std::memcpy(chain.data(), input.data() + done + kGroup - 8, 8);
    Enter(cipher_l, cipher_r);
    __m512i a = cipher_l;
    __m512i b = cipher_r;
    DesRounds(a, b, k);
    DesRounds(b, a, k + 32);
    DesRounds(a, b, k + 64);
    __m512i previous_l = _mm512_alignr_epi32(cipher_l, carried_l, 15);
    __m512i previous_r = _mm512_alignr_epi32(cipher_r, carried_r, 15);
    __m512i plain_l = _mm512_xor_si512(b, previous_l);
    __m512i plain_r = _mm512_xor_si512(a, previous_r);
    Leave(plain_l, plain_r);
    Store(plain_l, plain_r, output.data() + done);
    carried_l = cipher_l;
    carried_r = cipher_r;
  }
  return done;
}

}  // namespace

bool HasVectorDecipher() {
  return cpu::HasAvx512Bw();
}

void CbcDecipherVector(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                       std::span<unsigned char> output) {
  std::size_t done = DecipherGroups(schedule, chain, input, output);
  CbcDecipherPortable(schedule, chain, input.subspan(done), output.subspan(done));
}

#else

bool HasVectorDecipher() { return false; }

void CbcDecipherVector(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                       std::span<unsigned char> output) {
  CbcDecipherPortable(schedule, chain, input, output);
}

#endif

}  // namespace tdes
