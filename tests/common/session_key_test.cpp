/*
 * Checks the generator behind session keys. It steps v = v * 125 mod 2796203, adds the mixing
 * bytes in turn, writes the low byte of v and returns the last byte written. SetKeyParity is
 * checked on DES keys.
 */
#include "common/session_key.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

namespace {

TEST(SessionKey, GeneratorSequence) {
  struct Case {
    const char* what;
    std::uint64_t seed;
    std::vector<unsigned char> mixing;
    std::vector<unsigned char> expected;
  } cases[] = {
      // v = 125, 15625 (61 * 256 + 9), 1953125
      {"seed 1", 1, {}, {125, 9, 101}},
      // v = 125 + 3, 16000 + 200, 2025000 + 3: the mixing bytes repeat
      {"seed 1, two mixing bytes", 1, {3, 200}, {128, 72, 43}},
      // (2796203 * 125) mod 2796203 is 0
      {"seed equal to the modulus", 2796203, {}, {0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> out(c.expected.size());
    EXPECT_EQ(FillPseudoRandom(out, c.mixing, c.seed), c.expected.back()) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
  }
  std::array<unsigned char, 1> none{};
  // An empty output returns 0.
  EXPECT_EQ(FillPseudoRandom(std::span(none).first(0), {}, 1), 0);
}

TEST(SessionKey, SeedZeroAddsSecondsAndMilliseconds) {
  std::array<unsigned char, 24> from_clock{};
  std::array<unsigned char, 24> from_seed{};
  const std::array<unsigned char, 8> mixing = {'m', 'a', 'c', 'h', 'i', 'n', 'e', '1'};
  // A seed of 0 takes its value from the clock reading, seconds plus milliseconds: 1718000000 +
  // 999 = 1718000999.
  FillPseudoRandom(from_clock, mixing, 0, ClockReading{1718000000, 999});
  FillPseudoRandom(from_seed, mixing, 1718000999);
  EXPECT_EQ(from_clock, from_seed);
}

TEST(SessionKey, ParityMakesEveryByteOdd) {
  std::vector<unsigned char> keys(256 + 3);
  for (int i = 0; i < 259; ++i) keys[i] = static_cast<unsigned char>(i);
  // Only whole eight-byte keys are adjusted: 259 bytes hold 32 keys, the last three bytes stay
  // untouched, and the result counts keys.
  EXPECT_EQ(SetKeyParity(keys), 32);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(std::popcount(keys[i]) % 2, 1) << i;
    EXPECT_EQ(keys[i] | 1, i | 1) << i;  // only the low bit may change
  }
  EXPECT_EQ(keys[256], 0);  // not part of a whole key
  std::array<unsigned char, 7> short_key{};
  // Seven bytes make no whole key, so nothing changes and 0 is returned.
  EXPECT_EQ(SetKeyParity(short_key), 0);
  EXPECT_EQ(short_key[0], 0);
}

}  // namespace
