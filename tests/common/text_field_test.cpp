#include "common/text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace std::literals;

namespace {

// A destination of `capacity` bytes pre-filled with '#', so stray writes show.
std::string Canvas(std::size_t capacity) { return std::string(capacity, '#'); }

}  // namespace

TEST(CopyField, FlagsAndWidths) {
  struct Case {
    std::string_view source;
    int width;
    unsigned flags;
    std::size_t capacity;
    std::string_view expected;  // the whole destination afterwards
    int result;
  } cases[] = {
      {"xyz", 6, 0x25, 8, "XYZ   \0#"sv, 3},
      {"xyz", 6, 0x06, 8, "xyz000##", 3},
      {"xyz", 6, 0x01, 8, "xyz\0####"sv, 3},
      {"ab  ", 6, 0x01, 8, "ab\0 ####"sv, 2},       // NUL after the significant length
      {"ab  c", 8, 0x04, 8, "ab  c   ", 5},
      {"ab  c", 8, 0x44, 8, "ab      ", 2},         // stops at the first space
      {"a\0b"sv, 4, 0x04, 4, "a   ", 1},            // NUL ends the copy
      {"a\0b"sv, 4, 0x14, 4, "a b ", 3},            // NUL written as a space
      {"100", 3, 0x02, 4, "100#", 1},               // zeros are padding
      {"q", 4, 0x29, 6, "QQQQ\0#"sv, 4},            // fill with the first byte
      {"", 3, 0x18, 4, "   #", 3},
      {"abcdefgh", 4, 0x00, 6, "abcd##", 4},
      {"abcdef", 6, 0x05, 4, "abc\0"sv, 3},         // cut to the destination, NUL kept
      {"abcdef", 6, 0x04, 4, "abcd", 4},
      {"abc", 0, 0x01, 3, "\0##"sv, 0},
      {"abc", -3, 0x05, 3, "\0##"sv, 0},
  };
  for (const auto& c : cases) {
    std::string out = Canvas(c.capacity);
    EXPECT_EQ(CopyField(out, c.source, c.width, c.flags), c.result) << c.source << " flags " << c.flags;
    EXPECT_EQ(out, c.expected) << c.source << " flags " << c.flags;
  }
  std::span<char> none;
  EXPECT_EQ(CopyField(none, "abc", 3, 0x05), 0);
}

TEST(NormalizeField, InPlace) {
  struct Case {
    std::string_view field;
    int width;
    unsigned flags;
    std::string_view expected;
    int result;
  } cases[] = {
      {"ab\0cd   "sv, 8, 0x04, "ab      ", 2},
      {"ab\0cd   "sv, 8, 0x14, "ab cd   ", 5},
      {"ab cd", 5, 0x60, "AB cd", 2},     // stops at the space, rest untouched
      {"abc     ", 8, 0x08, "        ", 0},
      {"abc  ", 4, 0x09, "    \0"sv, 0},  // blank, NUL at width
      {"1200#", 4, 0x03, "12\0" "0#"sv, 2},
  };
  for (const auto& c : cases) {
    std::string field(c.field);
    EXPECT_EQ(NormalizeField(field, c.width, c.flags), c.result) << c.field;
    EXPECT_EQ(field, c.expected) << c.field;
  }
}

TEST(AppendField, AfterTheNul) {
  std::string text = "ab\0#######"s;
  EXPECT_EQ(AppendField(text, "cd", 4, 0x05), 4);
  EXPECT_EQ(text, "abcd  \0###"sv);
  text = "ab\0#######"s;
  EXPECT_EQ(AppendField(text, "cd", 4, 0x85), 2);

  std::string tight = "abc\0##"s;  // room for two bytes and the NUL
  EXPECT_EQ(AppendField(tight, "defgh", 5, 0x01), 5);
  EXPECT_EQ(tight, "abcde\0"sv);

  std::string full = "abcd";  // no NUL: nothing can be appended
  EXPECT_EQ(AppendField(full, "x", 1, 0x01), 4);
  EXPECT_EQ(full, "abcd");
}

TEST(ScanClass, LeadingBytesOfTheClasses) {
  struct Case {
    std::string_view text;
    unsigned mask;
    int count;
  } cases[] = {
      {"12345abc", kClassDigit, 5},
      {"AbC d!", kClassUpper | kClassLower, 3},
      {"AbC d!", kClassUpper | kClassLower | kClassSpace, 5},
      {"AbC d!", kClassUpper | kClassLower | kClassSpace | kClassPrintable, 6},
      {"\xE9\t\x7F" "a", kClassOther, 3},
      {"a", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanClass(c.text, c.mask), c.count) << c.text;

  std::string text = "123ab\0xy"s;
  EXPECT_EQ(ScanClass(text, 0, kClassDigit | kClassLower | kScanTerminate), 5);
  EXPECT_EQ(ScanClass(text, 0, kClassDigit | kScanTerminate), 3);
  EXPECT_EQ(text, "123\0b\0xy"sv);
  std::string digits = "12345";
  EXPECT_EQ(ScanClass(digits, 3, kClassDigit | kScanTerminate), 3);
  EXPECT_EQ(ScanClass(digits, 0, kClassDigit | kScanTerminate), 3);  // no NUL in the span: nothing written past it
  EXPECT_EQ(digits, "123\0" "5"sv);
}

TEST(FindCode, OneBasedIndex) {
  struct Case {
    std::string_view code;
    std::string_view list;
    int width;
    int result;
  } cases[] = {
      {"BB", "AABBCC", 2, 2},
      {"CC", "AABBCC", 2, 3},
      {"DD", "AABBCC", 2, 0},
      {"AA", "XAABXX", 2, 0},   // no match across entry boundaries
      {"CC", "AABBC", 2, 0},    // a partial last entry is not an entry
      {"BBX", "AABBCC", 2, 2},  // only width bytes of the code count
      {"B", "AABBCC", 2, 0},
      {"BB", "AABBCC", 0, -1},
      {"BB", "AABBCC", -2, -1},
      {"BB", "AABBCC", 7, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCode(c.code, c.list, c.width), c.result) << c.code << " in " << c.list;
}
