// The tables that define DES (substitution boxes, permutations, key schedule
// choices and shifts) and, built from them at compile time, the eight combined
// substitution-permutation tables that the round function looks up.
//
// Bit numbering follows the standard: bit 1 is the most significant bit.
//
// The round function keeps each 32-bit half rotated right by 3 bits (the
// "round domain"). Then the six input bits of boxes 7, 5, 3 and 1 sit at bits
// 0-5, 8-13, 16-21 and 24-29, and those of boxes 6, 4, 2 at bits 4-9, 12-17,
// 20-25; box 8 wraps around from bit 28 to bit 1. Each combined table maps a
// box's six input bits straight to its four output bits after the
// permutation P, in the round domain.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace des {

// Substitution boxes S1..S8: four rows of sixteen columns each.
inline constexpr std::uint8_t kSBox[8][64] = {
    {14, 4,  13, 1,  2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6,  12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0,  15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Permutation P of the round function: output bit i is input bit kP[i - 1].
inline constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Permuted choice 1: the 56 key bits that feed the two 28-bit registers C and D.
inline constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Permuted choice 2: the 48 bits of C and D that form a round key.
inline constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                          23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                          41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                          44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of C and D before each of the sixteen rounds.
inline constexpr std::uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Rotation between the standard half and the round domain.
inline constexpr int kDomainRotation = 3;

// Lowest bit of box j's six input bits (j = 0 for S1) in a round-domain word.
constexpr int BoxWindow(int j) { return (28 - 4 * (j + 1)) & 31; }

// A box's six input bits (bit 1 of the expansion as the most significant) and
// output nibble follow the standard: the row is the outer two bits, the column
// the inner four.
constexpr int BoxOutput(int j, int six_bits) {
  int row = (six_bits >> 4 & 2) | (six_bits & 1);
  int column = six_bits >> 1 & 15;
  return kSBox[j][row * 16 + column];
}

constexpr std::uint32_t PermuteP(std::uint32_t word) {
  std::uint32_t out = 0;
  for (int i = 0; i < 32; ++i)
    if (word >> (32 - kP[i]) & 1) out |= 1u << (31 - i);
  return out;
}

using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr SpTables BuildSpTables() {
  SpTables tables{};
  for (int j = 0; j < 8; ++j)
    for (int x = 0; x < 64; ++x) {
      auto nibble = static_cast<std::uint32_t>(BoxOutput(j, x));
      tables[j][x] = std::rotr(PermuteP(nibble << (28 - 4 * j)), kDomainRotation);
    }
  return tables;
}

// kSp[j][x]: box j+1 applied to the six bits x, then P, in the round domain.
inline constexpr SpTables kSp = BuildSpTables();

}  // namespace des
