// Session keys: the pseudo-random generator that fills them and the DES
// parity step applied to them afterwards.
#pragma once

#include <cstdint>
#include <span>

// A moment of the system clock: whole seconds since the epoch and the
// milliseconds within that second (0-999).
struct ClockReading {
  std::int64_t seconds;
  int milliseconds;
};

ClockReading ReadClock();

// Sets the low bit of every byte of every whole 8-byte key in keys so that the
// byte holds an odd number of one bits. Returns the number of keys
// (keys.size() / 8); bytes after the last whole key are left alone.
int SetKeyParity(std::span<unsigned char> keys);

// Fills buffer from the generator v = (v * 125) mod 2796203 + m, one byte
// v mod 256 per step, where m is mixing byte i mod mixing.size() (0 when there
// are no mixing bytes). v starts at the seed, or when the seed is 0 at
// now.seconds + now.milliseconds. Returns the last byte produced (0 for an
// empty buffer).
int FillPseudoRandom(std::span<unsigned char> buffer, std::span<const unsigned char> mixing, std::uint64_t seed,
                     ClockReading now);

// The same, reading the clock when the seed is 0.
int FillPseudoRandom(std::span<unsigned char> buffer, std::span<const unsigned char> mixing, std::uint64_t seed);
