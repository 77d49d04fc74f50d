#include "common/user_id.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace std::string_view_literals;

TEST(NormalizeUserId, TypedForms) {
  // The result differs by form: for a typed form with a separator it is the number of typed bytes
  // used, as in "abcde/joao" giving 10, or 14 when a NUL ends "ABCDE.OPERADOR". A bare
  // five-character unit gives 1, a bare nine-digit unit gives 2, and an already internal id gives
  // 0. Flag 0x40 stops the operator at the first space, so "JOAO SILVA" gives 10 instead of 16.
  struct Case {
    std::string_view typed;
    unsigned flags;
    std::string_view internal;
    int result;
  } cases[] = {
      {"ABCDE.OPERADOR", 0, "ABCDE     OPERADOR  ", 14},
      {"abcde/joao", 0, "ABCDE     JOAO      ", 10},
      {"12345.6789.OPER", 0, "123456789 OPER      ", 15},
      {"12345.6789.OPERADOR", 0, "123456789 OPERADOR  ", 19},  // operator longer than 5 in the 5 + 4 form
      {"123456789.joao", 0, "123456789 JOAO      ", 14},
      {"123456789/OPERADOR10", 0, "123456789 OPERADOR10", 20},
      {"ABCDE", 0, "ABCDE               ", 1},
      {"123456789", 0, "123456789           ", 2},
      {"abcde     operador  ", 0, "ABCDE     OPERADOR  ", 0},  // already internal
      {"ABCDE.JOAO SILVA", 0, "ABCDE     JOAO SILVA", 16},
      {"ABCDE.JOAO SILVA", 0x40, "ABCDE     JOAO      ", 10},
      {"ABCDE.OPERADOR\0XYZ"sv, 0, "ABCDE     OPERADOR  ", 14},
      {"ABCDE.OPERADOR1234", 0, "", -1},  // operator longer than 10
      {"ABCD.X", 0, "", -1},
      {"ABCDEF", 0, "", -1},
      {"", 0, "", -1},
  };
  // The 21-byte '#' canvas shows exactly what was written. Success must fill the first 20 bytes
  // and leave the last '#'. A negative result must leave all 21 untouched.
  for (const auto& c : cases) {
    std::string out(21, '#');
    EXPECT_EQ(NormalizeUserId(out, c.typed, c.flags), c.result) << c.typed;
    std::string expected = c.result < 0 ? std::string(21, '#') : std::string(c.internal) + '#';
    EXPECT_EQ(out, expected) << c.typed;
  }
}

// kUserIdTerminate adds a NUL after the 20 internal bytes, so 21 bytes are needed. A 20-byte
// buffer gets -1 and is not touched at all.
TEST(NormalizeUserId, TerminatorNeedsRoom) {
  std::string out(21, '#');
  EXPECT_EQ(NormalizeUserId(out, "ABCDE.JOAO", kUserIdTerminate), 10);
  EXPECT_EQ(out, "ABCDE     JOAO      \0"sv);
  std::string short_out(20, '#');
  EXPECT_EQ(NormalizeUserId(short_out, "ABCDE.JOAO", kUserIdTerminate), -1);
  EXPECT_EQ(short_out, std::string(20, '#'));
}

TEST(FormatUserId, TypedForms) {
  struct Case {
    std::string_view internal;
    unsigned flags;
    std::string_view text;  // up to the NUL, or what was written
    int result;
  } cases[] = {
      {"ABCDE     OPERADOR  ", 0x0B, "ABCDE/OPERADOR", 5},
      {"123456789 OPERADOR  ", 0x0B, "12345/6789/OPERADOR", 10},
      {"123456789 OPERADOR  ", 0x01, "123456789.OPERADOR", 9},
      {"123456789 OPERADOR  ", 0x11, "123456789.OPERADOR", 18},
      {"ABCDE     OPERADOR  ", 0x00, "ABCDE.OPERADOR  ", 5},
      {"ABCDE               ", 0x01, "ABCDE", 0},
      {"ABCDEFG   OPERADOR  ", 0x01, "ABCDEFG   OPERADOR", 10},  // other units unchanged
      {"123456789 OPERADOR10", 0x19, "12345.6789.OPERADOR10", 21},
  };
  // For terminated output the text is read up to the first NUL, otherwise up to the first '#'
  // never overwritten. The result is not always that text's length: the same nine-digit id gives 9
  // with 0x01 but 18 with 0x11.
  for (const auto& c : cases) {
    std::string out(22, '#');
    EXPECT_EQ(FormatUserId(out, c.internal, c.flags), c.result) << c.internal << " " << c.flags;
    std::size_t end = (c.flags & kUserIdTerminate) ? out.find('\0') : out.find('#');
    EXPECT_EQ(out.substr(0, end), c.text) << c.internal << " " << c.flags;
  }
  // "12345.6789.OPERADOR10" is 21 bytes and needs 22 with its NUL, so a 21-byte buffer gets -1 and
  // nothing is written.
  std::string small(21, '#');
  EXPECT_EQ(FormatUserId(small, "123456789 OPERADOR10", 0x09), -1);
  EXPECT_EQ(small, std::string(21, '#'));
}

TEST(UserId, RoundTrip) {
  std::string internal(20, ' ');
  // 15 is the typed length. Formatting with 0x0B splits the nine-digit unit again as 12345/6789,
  // so the text comes back differing only in case.
  ASSERT_EQ(NormalizeUserId(internal, "12345/6789/joao", 0), 15);
  std::string typed(22, '#');
  FormatUserId(typed, internal, 0x0B);
  EXPECT_EQ(std::string_view(typed.c_str()), "12345/6789/JOAO");
}
