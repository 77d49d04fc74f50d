/*
 * Checks three kinds of routine. The decimal parsers read an optional leading '-' and digits, and
 * give -1 for text that is not a number or does not fit. The counter increment carries through
 * digits and steps over separators. The picture formatter writes a number into a fixed-width
 * field.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

TEST(ParseDecimal, Values) {
  struct Case {
    std::string_view text;
    int length;
    int value;
  } cases[] = {
      {"-12", 3, -12},
      {"1a", 2, -1},
      {"123a", -1, 123},          // up to the first non-digit
      {"-45x", -1, -45},
      {"", 0, 0},
      {"77", 0, 0},
      {"0042", 4, 42},
      {"12", 5, -1},              // bytes missing from the text
      {"1-2", 3, -1},             // '-' only in the first byte
      {" 12", 3, -1},
      {"2147483647", 10, std::numeric_limits<int>::max()},
      {"-2147483648", 11, std::numeric_limits<int>::min()},
      {"2147483648", 10, -1},     // does not fit
      {"99999999999", -1, -1},
  };
  // A length of -1 reads up to the first non-digit, a length of 0 gives 0, and a length beyond the
  // text gives -1.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text, c.length), c.value) << c.text << " / " << c.length;
}

TEST(ParseDecimal, SixtyFourBits) {
  EXPECT_EQ(ParseDecimal64("123456789012", 12), 123456789012);
  EXPECT_EQ(ParseDecimal64("9223372036854775807", 19), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ParseDecimal64("-9223372036854775808", 20), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ParseDecimal64("9223372036854775808", 19), -1);
  EXPECT_EQ(ParseDecimal64("12x", 3), -1);
}

TEST(IncrementDigits, CarriesAndSeparators) {
  struct Case {
    std::string_view before;
    int length;
    std::string_view after;
    int result;
  } cases[] = {
      {"0099", 4, "0100", 2},
      {"99", 2, "00", 0},
      {"12/99", 5, "13/00", 2},
      {"1.999,99", 8, "2.000,00", 1},
      {"0-9", 3, "1-0", 1},
      {"A9", 2, "B0", 1},   // any other byte is stepped up as well
      {"19", 9, "20", 1},   // length cut to the text
      {"19", 1, "29", 1},
      {"19", 0, "19", -1},
      {"19", -1, "19", -1},
  };
  // The result is the 1-based position of the byte that took the carry. In "0099" the carry stops
  // at the second byte, giving 2. "99" carries out of the field and gives 0. A length of zero or
  // less changes nothing and gives -1.
  for (const auto& c : cases) {
    std::string counter(c.before);
    EXPECT_EQ(IncrementDigits(counter, c.length), c.result) << c.before;
    EXPECT_EQ(counter, c.after) << c.before;
  }
}

TEST(FormatNumber, Pictures) {
  struct Case {
    std::int32_t value;
    std::string_view picture;
    int width;
    std::string_view text;
  } cases[] = {
      {42, "ZZZZ9", 0, "   42"},
      {0, "ZZZZ9", 0, "    0"},
      {42, "", 4, "0042"},
      {-7, "", 2, "07"},                // no sign without a picture
      {123456, "", 4, "3456"},          // the last digits
      {1234567, "Z.ZZZ.ZZ9", 0, "1.234.567"},
      {1234, "Z.ZZZ.ZZ9", 0, "    1.234"},
      {5, "**9", 0, "**5"},
      {-42, "-ZZZ9", 0, "  -42"},
      {42, "-ZZZ9", 0, "   42"},
      {-42, "ZZZ9-", 0, "   42-"},
      {42, "ZZZ9-", 0, "   42 "},
      {std::numeric_limits<std::int32_t>::min(), "", 10, "2147483648"},
      {7, "", 15, "000000000000007"},
  };
  // The output starts as all '#', so the second check proves nothing past the returned count was
  // written. 'Z' turns a leading zero into a space, and a '.' before the first digit becomes a
  // space too. A trailing '-' becomes the sign or a space; a leading one moves to just before the
  // first digit.
  for (const auto& c : cases) {
    std::string out(24, '#');
    int written = FormatNumber(out, c.value, c.picture, c.width);
    EXPECT_EQ(out.substr(0, static_cast<std::size_t>(written)), c.text) << c.value << " " << c.picture;
    EXPECT_EQ(out.substr(static_cast<std::size_t>(written)), std::string(24 - static_cast<std::size_t>(written), '#'));
  }
}

TEST(FormatNumber, RefusesWhatDoesNotFit) {
  std::string out = "####";
  // Five picture characters cannot fit four bytes, and an empty picture with width 0 gives no
  // field. Both calls write nothing and return 0.
  EXPECT_EQ(FormatNumber(out, 42, "ZZZZ9", 0), 0);
  EXPECT_EQ(FormatNumber(out, 42, "", 0), 0);
  EXPECT_EQ(out, "####");
}

TEST(FormatNumber, SixtyFourBits) {
  std::string out(20, '#');
  EXPECT_EQ(FormatNumber64(out, std::numeric_limits<std::int64_t>::max(), "", 19), 19);
  EXPECT_EQ(out.substr(0, 19), "9223372036854775807");
  EXPECT_EQ(FormatNumber64(out, std::numeric_limits<std::int64_t>::min(), "", 20), 20);
  // The 64-bit minimum is written as its unsigned magnitude, zero-filled to the width, with no
  // sign.
  EXPECT_EQ(out, "09223372036854775808");
  EXPECT_EQ(FormatNumber64(out, 1234567890123, "ZZZZZZZZZZZZZZ9", 0), 15);
  EXPECT_EQ(out.substr(0, 15), "  1234567890123");
}
