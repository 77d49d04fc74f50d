// Session key generator and DES key parity.
#include "common/session_key.h"

#include <bit>
#include <chrono>

ClockReading ReadClock() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // 1234.567 s since the epoch gives 1234 seconds and 567 milliseconds.
  auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds);
  return {static_cast<std::int64_t>(seconds.count()), static_cast<int>(milliseconds.count())};
}

int SetKeyParity(std::span<unsigned char> keys) {
  // 20 bytes give two keys; bytes 16 to 19 stay as they are.
  std::size_t whole = keys.size() / 8 * 8;
  for (unsigned char& byte : keys.first(whole)) {
    // Keeping the top seven bits and setting the low bit only when they hold an even count makes
    // the total odd: 0x00 becomes 0x01, 0x03 becomes 0x02.
    auto high = static_cast<unsigned char>(byte & 0xFE);
    byte = static_cast<unsigned char>(high | (std::popcount(high) % 2 == 0 ? 1 : 0));
  }
  return static_cast<int>(whole / 8);
}

int FillPseudoRandom(std::span<unsigned char> buffer, std::span<const unsigned char> mixing, std::uint64_t seed,
                     ClockReading now) {
  constexpr std::uint64_t kMultiplier = 125;
  constexpr std::uint64_t kModulus = 2796203;
  std::uint64_t v = seed != 0 ? seed
                              : static_cast<std::uint64_t>(now.seconds) + static_cast<std::uint64_t>(now.milliseconds);
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    if (!mixing.empty()) m = mixing[i % mixing.size()];
    // Reducing first gives the remainder of v * 125 without overflow for a large seed.
    v = v % kModulus * kMultiplier % kModulus + m;
    // Seed 1 without mixing bytes gives v = 125, 15625, 1953125 and bytes 125, 9, 101.
    buffer[i] = static_cast<unsigned char>(v);
  }
  return buffer.empty() ? 0 : buffer.back();
}

int FillPseudoRandom(std::span<unsigned char> buffer, std::span<const unsigned char> mixing, std::uint64_t seed) {
  // The clock is read only when the seed is 0, since the four-argument form ignores now otherwise.
  return FillPseudoRandom(buffer, mixing, seed, seed == 0 ? ReadClock() : ClockReading{});
}
