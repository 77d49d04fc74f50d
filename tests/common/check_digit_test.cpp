#include "common/check_digit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(CheckMod11, CompanyNumbers) {
  // Registered company numbers: 12 digits and two check digits, mode 3.
  struct Case {
    std::string_view number;
    int result;
  } cases[] = {
      {"00000000000191", 1},
      {"33000167000101", 1},
      {"00360305000104", 1},
      {"60701190000104", 1},
      {"33000167000102", 0},   // second check digit wrong
      {"33000167000111", 0},   // first check digit wrong
      {"60701190000140", 0},   // check digits swapped
      {"00000000000000", 0},   // weighted sum 0
      {"330001670001", 0},     // check digits missing
      {"33000167A00101", -1},
  };
  for (const auto& c : cases) {
    std::string text(c.number);
    EXPECT_EQ(CheckMod11(text, 12, 3), c.result) << c.number;
    EXPECT_EQ(text, c.number);
  }
}

TEST(CheckMod11, WritesCheckDigitsFromMode100) {
  std::string text = "330001670001##";
  EXPECT_EQ(CheckMod11(text, 12, 103), 1);
  EXPECT_EQ(text, "33000167000101");
  std::string tight = "330001670001#";
  EXPECT_EQ(CheckMod11(tight, 12, 103), 0);
  EXPECT_EQ(tight, "330001670001#");
}

TEST(CheckMod11, GrowingWeights) {
  // Individual taxpayer numbers: 9 digits, weights 2 to 10 and 2 to 11.
  std::string valid = "11144477735";
  std::string broken = "11144477736";
  EXPECT_EQ(CheckMod11(valid, 9, 1), 1);
  EXPECT_EQ(CheckMod11(broken, 9, 1), 0);
  EXPECT_EQ(CheckMod11(valid, 9, 3), 0);  // the wrapping weights give other digits
}

TEST(Mod11Digit, SumAndDigit) {
  struct Case {
    std::string_view digits;
    int mode;
    int sum;
    char check;
  } cases[] = {
      // The usual company-number weights 5 4 3 2 9 8 7 6 5 4 3 2, left to right.
      {"330001670001", 3, 3 * 5 + 3 * 4 + 1 * 8 + 6 * 7 + 7 * 6 + 1 * 2, '0'},
      {"607011900001", 3, 6 * 5 + 7 * 3 + 1 * 9 + 1 * 8 + 9 * 7 + 1 * 2, '0'},  // remainder 1
      {"607011900001", 0, 133, 'X'},
      {"111444777", 1, 1 * 10 + 1 * 9 + 1 * 8 + 4 * 7 + 4 * 6 + 4 * 5 + 7 * 4 + 7 * 3 + 7 * 2, '3'},
      {"6", 0, 12, 'X'},   // remainder 1
      {"6", 2, 12, '0'},
      {"5", 0, 10, '1'},
      {"", 0, 0, '0'},
  };
  for (const auto& c : cases) {
    std::string text = std::string(c.digits) + '#';
    EXPECT_EQ(Mod11Digit(text, static_cast<int>(c.digits.size()), c.mode), c.sum) << c.digits;
    EXPECT_EQ(text.back(), c.check) << c.digits;
  }
  std::string zeros = "000#", some = "010#";
  EXPECT_EQ(Mod11Digit(zeros, 3, -1), 0);
  EXPECT_EQ(Mod11Digit(some, 3, -1), 1);
  EXPECT_EQ(some, "010#");
  std::string no_room = "123";
  EXPECT_EQ(Mod11Digit(no_room, 3, 0), -1);
  std::string letter = "1a3#";
  EXPECT_EQ(Mod11Digit(letter, 3, 0), -1);
}
