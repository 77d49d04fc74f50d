/*
 * Checks that encoding writes two upper-case digits per byte, high half first, and refuses an
 * output too short to hold them all. It also checks that decoding counts only the whole bytes
 * before the first non-digit or the end of the text.
 */
#include "common/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

TEST(Hex, EncodesUpperCaseHighHalfFirst) {
  const unsigned char bytes[] = {0x00, 0x9F, 0xA5, 0xFF};
  std::array<char, 8> text{};
  EXPECT_EQ(HexEncode(text, bytes), 4u);
  EXPECT_EQ(std::string(text.data(), text.size()), "009FA5FF");
  std::array<char, 7> small{};
  // Seven characters leave no room for the eighth digit, so nothing is encoded.
  EXPECT_EQ(HexEncode(small, bytes), 0u);
}

TEST(Hex, DecodeStopsAtFirstNonDigit) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t bytes;
  } cases[] = {
      {"c27A94e0", true, 4},
      {"C27AX4E0", false, 2},  // fifth character is not hexadecimal
      {"C27A9", false, 2},     // text ends inside the third byte
      {"", false, 0},
  };
  for (const auto& c : cases) {
    std::array<unsigned char, 4> out{};
    auto result = HexDecode(out, c.text);
    EXPECT_EQ(result.ok, c.ok) << c.text;
    EXPECT_EQ(result.bytes, c.bytes) << c.text;
  }
  std::array<unsigned char, 4> out{};
  HexDecode(out, "c27A94e0");
  EXPECT_EQ(out, (std::array<unsigned char, 4>{0xC2, 0x7A, 0x94, 0xE0}));
}
