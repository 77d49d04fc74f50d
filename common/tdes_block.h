// Triple-DES in cipher block chaining mode over whole 8-byte blocks: the key
// schedules and the block loops behind TdesContext (common/tdes.h). The
// deciphering loop has a portable form and, on processors with AVX-512, a
// vector form that deciphers sixteen blocks at once; both are exposed so that
// tests can check each one.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tdes {

// Round keys of one DES key, two words per round: the key bits of boxes 1, 3,
// 5 and 7, then those of boxes 2, 4, 6 and 8, each placed where the round
// function reads that box's input (see common/des_tables.h).
using DesSchedule = std::array<std::uint32_t, 32>;

// Three DES schedules run one after the other (48 rounds).
using TripleSchedule = std::array<std::uint32_t, 96>;

using Block = std::array<unsigned char, 8>;

// The enciphering schedule of an 8-byte DES key; parity bits are ignored.
DesSchedule EncipherSchedule(std::span<const unsigned char, 8> key);

// The same round keys in reverse order: the deciphering schedule.
DesSchedule Reversed(const DesSchedule& schedule);

TripleSchedule Join(const DesSchedule& first, const DesSchedule& second, const DesSchedule& third);

// Each block of input is XORed with the chaining value and enciphered; the
// chaining value becomes the ciphertext block. input.size() is a multiple of 8
// and output is either input itself or a separate buffer at least as large.
void CbcEncipher(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                 std::span<unsigned char> output);

// Each block is deciphered and XORed with the chaining value, which becomes
// the ciphertext block. Same buffer rules as CbcEncipher. Uses the vector form
// when the processor has it.
void CbcDecipher(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                 std::span<unsigned char> output);

void CbcDecipherPortable(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                         std::span<unsigned char> output);

// True when the processor and the system support the vector form.
bool HasVectorDecipher();

// The vector form; call only when HasVectorDecipher() is true. Blocks past the
// last group of sixteen go through the portable form.
void CbcDecipherVector(const TripleSchedule& schedule, Block& chain, std::span<const unsigned char> input,
                       std::span<unsigned char> output);

}  // namespace tdes
