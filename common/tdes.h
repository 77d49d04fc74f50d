// Triple DES (three keys, encipher-decipher-encipher) in cipher block chaining
// mode: the cipher context with its streaming and one-shot forms, and the
// padding rules of the enciphered files and sessions.
//
// Padding on: enciphering appends n bytes of value n, n = 8 - length % 8 (a
// whole block when the length is a multiple of 8); deciphering drops as many
// bytes as the last byte says when it is 1 to 8. Padding off: a partial last
// block is completed with zero bytes and nothing is removed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/tdes_block.h"

inline constexpr int kTdesEncipher = 0;
inline constexpr int kTdesDecipher = 1;

// TdesOneShot flags.
inline constexpr int kTdesOneShotDecipher = 0x01;
inline constexpr int kTdesOneShotNoPadding = 0x02;

using TdesKey = std::span<const unsigned char, 24>;
using TdesChainingValue = std::span<const unsigned char, 8>;

struct TdesContext {
  // K1 enciphering, K2 deciphering, K3 enciphering.
  tdes::TripleSchedule forward{};
  // K3 deciphering, K2 enciphering, K1 deciphering.
  tdes::TripleSchedule reverse{};
  // A copy: running the context never changes the caller's value.
  std::array<unsigned char, 8> chain{};
  int direction = kTdesEncipher;
};

// Prepares the context for direction kTdesEncipher or kTdesDecipher (any
// other value deciphers). K1 is bytes 0-7 of the key, K2 8-15, K3 16-23; the
// parity bits are ignored. Returns 0.
int TdesSetup(TdesContext& context, int direction, TdesKey key, TdesChainingValue initial_chain);

// Runs the next `length` bytes of the stream; the chaining value carries on
// from the previous run, so consecutive runs form one chain. Only the last run
// of a stream should pad; the others take multiples of 8.
//
// Enciphering writes the padding (or the zero completion) into `input` after
// the data, so input and output must both hold the enciphered length
// (PaddedLength(length) with padding, length rounded up to 8 without).
// Deciphering takes the whole blocks of `length`. Output may be the very
// same buffer as input, but must not otherwise overlap it.
//
// Returns the output length: the enciphered length, or the deciphered whole
// blocks less the padding. When `length` exceeds input, or a buffer is too
// small for the result, nothing is touched and the result is 0.
std::size_t TdesRun(TdesContext& context, std::span<unsigned char> input, std::span<unsigned char> output,
                    std::size_t length, bool padding);

// TdesSetup on a fresh context, then one TdesRun, padding unless
// kTdesOneShotNoPadding is given.
std::size_t TdesOneShot(int flags, std::span<unsigned char> input, std::span<unsigned char> output,
                        std::size_t length, TdesKey key, TdesChainingValue initial_chain);

// The enciphered length with padding: the length rounded down to a multiple
// of 8, plus 8; 0 for a length below 1 or above 2147483640.
std::int64_t PaddedLength(std::int64_t length);
