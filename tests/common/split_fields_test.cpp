/*
 * Checks SplitFields, which splits a line in place into string views and writes a NUL after each
 * field so fields also read as C strings. It honours double quotes and stops at the number of
 * views given or at the span's length.
 */
#include "common/split_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(std::string line, char separator, std::size_t max_fields = 20) {
  std::array<std::string_view, 32> fields{};
  // The views point into line, a local copy, so they are turned into strings before it goes away.
  int count = SplitFields(line, std::span(fields).first(max_fields), separator);
  return std::vector<std::string>(fields.begin(), fields.begin() + count);
}

using Fields = std::vector<std::string>;

}  // namespace

TEST(SplitFields, Table) {
  struct Case {
    const char* line;
    char separator;
    Fields expected;
  } cases[] = {
      {"E \"meu arquivo.txt\" -D4010", ' ', {"E", "meu arquivo.txt", "-D4010"}},
      {"  E   dados.txt  ", ' ', {"E", "dados.txt"}},
      {"", ' ', {""}},
      {"     ", ' ', {""}},
      {"a,,b", ',', {"a", "", "b"}},
      {"a, b,", ',', {"a", "b", ""}},
      {"\"x,y\",z", ',', {"x,y", "z"}},
      {"\"\" b", ' ', {"", "b"}},
      {"\"sem fim e mais", ' ', {"sem fim e mais"}},
      {"\"ab\"cd ef\" g", ' ', {"ab\"cd ef", "g"}},
  };
  // With a space separator, runs of spaces count as one and leading or trailing spaces make no
  // field. With a comma, each comma ends a field, so empty fields appear. A quote closes only
  // before a separator or the end, and an unclosed quote runs to the end.
  for (const auto& c : cases) EXPECT_EQ(Split(c.line, c.separator), c.expected) << c.line;
}

TEST(SplitFields, StopsAtTheMaximumCuttingTheLastField) {
  std::string line;
  for (int i = 1; i <= 25; ++i) {
    line += 'w';
    line += std::to_string(i);
    line += ' ';
  }
  std::array<std::string_view, 20> fields{};
  ASSERT_EQ(SplitFields(line, fields, ' '), 20);
  EXPECT_EQ(fields[19], "w20");
  // The twentieth field ends with a written NUL, and the rest of the line after it stays unsplit.
  EXPECT_EQ(line[fields[19].data() + 3 - line.data()], '\0');
  EXPECT_EQ(std::string(fields[19].data() + 4), "w21 w22 w23 w24 w25 ");
}

TEST(SplitFields, NeverReadsOrWritesPastTheGivenLength) {
  std::string line = "ab cd ef";
  std::array<std::string_view, 20> fields{};
  ASSERT_EQ(SplitFields(std::span(line).first(4), fields, ' '), 2);
  EXPECT_EQ(fields[0], "ab");
  EXPECT_EQ(fields[1], "c");
  EXPECT_EQ(line.substr(3), "cd ef");  // the space after "cd" is beyond the length
}

TEST(SplitFields, WritesNulsSoFieldsReadAsCStrings) {
  std::string line = "E \"a b\" c";
  std::array<std::string_view, 20> fields{};
  ASSERT_EQ(SplitFields(line, fields, ' '), 3);
  EXPECT_STREQ(fields[1].data(), "a b");
  EXPECT_STREQ(fields[0].data(), "E");
}
