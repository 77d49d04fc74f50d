/*
 * Tests the _cp literal, which turns UTF-8 source text into Windows-1252 at compile time, and the
 * runtime conversions between UTF-8 and that code page in both directions. These include the
 * replacement used for bytes and sequences the other side cannot represent.
 */
#include "common/cp1252_literal.h"

#include <gtest/gtest.h>

#include "platform/code_page.h"

TEST(Cp1252Literal, ConvertsAtCompileTime) {
  constexpr std::string_view text = "Versão – €"_cp;
  // Ten characters, each one byte in Windows-1252, although the UTF-8 source spells them with more
  // bytes.
  static_assert(text.size() == 10);
  EXPECT_EQ(text, std::string_view("Vers\xE3o \x96 \x80"));
  // The converted literal is followed by a NUL, so data() can be used as a C string.
  EXPECT_EQ(text.data()[text.size()], '\0');
}

TEST(CodePage, RoundTripsEveryDefinedByte) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b < 0x80 || b >= 0xA0 || kCp1252High[b - 0x80] != 0) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(CodePage, BadInputBecomesReplacement) {
  struct Case {
    std::string_view utf8;
    std::string_view cp1252;
  } cases[] = {
      {"\xC3", "?"},             // truncated sequence
      {"a\xC3(b", "a?(b"},       // bad continuation byte
      {"\xE4\xB8\xAD", "?"},     // CJK: not in the code page
      {"\xFF", "?"},             // never valid in UTF-8
      {"ação", "a\xE7\xE3o"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  // 0x81 has no character in the code page, so it becomes U+FFFD, the UTF-8 bytes EF BF BD.
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
}
