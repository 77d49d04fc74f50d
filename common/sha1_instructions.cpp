// SHA-1 block function on the x86 SHA extensions (sha1rnds4, sha1nexte,
// sha1msg1, sha1msg2): four rounds per instruction, the message schedule
// computed alongside in four registers of four words.
#include "common/cpu_features.h"
#include "common/sha1_blocks.h"

#ifdef VELTRANE_SHA1_INSTRUCTIONS

#include <immintrin.h>

#include <utility>

namespace {

#define VELTRANE_SHA_TARGET gnu::target("sha,sse4.1,ssse3")

// Rounds 4g .. 4g + 3 for g >= 1. msg[g % 4] holds words 4g .. 4g + 3; the
// other three registers advance towards the words of groups g + 1 to g + 3.
// previous is the abcd value four rounds back, whose a gives this group's e.
template <int G>
[[VELTRANE_SHA_TARGET, gnu::always_inline]] inline void Rounds(__m128i& abcd, __m128i& previous, __m128i (&msg)[4]) {
  const __m128i e = _mm_sha1nexte_epu32(previous, msg[G % 4]);
  previous = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
  if constexpr (G <= 16) msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], msg[G % 4]);
  if constexpr (G >= 2 && G <= 17) msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], msg[G % 4]);
  if constexpr (G >= 3 && G <= 18) msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], msg[G % 4]);
}

template <int... G>
[[VELTRANE_SHA_TARGET, gnu::always_inline]] inline void RoundsAfterFirst(__m128i& abcd, __m128i& previous,
                                                                         __m128i (&msg)[4],
                                                                         std::integer_sequence<int, G...>) {
  (Rounds<G + 1>(abcd, previous, msg), ...);
}

}  // namespace

[[VELTRANE_SHA_TARGET]] void Sha1BlocksShaInstructions(std::span<std::uint32_t, 5> state,
                                                       std::span<const std::uint8_t> blocks) {
  // Words are big-endian, and the instructions want word 0 in the top lane.
  const __m128i byte_order = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (std::size_t offset = 0; offset + 64 <= blocks.size(); offset += 64) {
    const std::uint8_t* block = blocks.data() + offset;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byte_order);
    }
    const __m128i abcd_before = abcd;
    const __m128i e_before = e;
    __m128i previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, msg[0]), 0);
    RoundsAfterFirst(abcd, previous, msg, std::make_integer_sequence<int, 19>{});
    e = _mm_sha1nexte_epu32(previous, e_before);
    abcd = _mm_add_epi32(abcd, abcd_before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

bool ShaInstructionsPresent() {
  return cpu::HasShaInstructions();
}

#endif
