/*
 * Checks ReadLine on a LineFile slot. A negative limit opens the file named in the buffer and
 * reads its first line; each later call reads one more line. The result is the line's length,
 * negated when the line was cut, or one of the kLine codes.
 */
#include "common/read_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string WriteFile(const std::string& name, const std::string& content) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

int Open(LineFile& slot, std::span<char> buffer, const std::string& path, int limit) {
  // The path is copied with its terminating NUL, because the buffer's text names the file to open.
  std::memcpy(buffer.data(), path.c_str(), path.size() + 1);
  return ReadLine(slot, buffer, -limit);
}

}  // namespace

TEST(ReadLine, ReadsLinesOfAFile) {
  const std::string path = WriteFile("read_line_lines.txt", std::string(300, 'x') + "\nabc   \n\nwindows\r\nend");
  std::array<char, 1024> buffer{};
  LineFile slot;
  ASSERT_EQ(Open(slot, buffer, path, 251), -251);  // the over-long line is skipped to its end
  EXPECT_EQ(std::strlen(buffer.data()), 251u);

  struct Expected {
    int result;
    const char* text;
  } expected[] = {{3, "abc   "}, {0, ""}, {7, "windows"}, {3, "end"}, {kLineEnd, ""}, {kLineEnd, ""}};
  for (const auto& e : expected) {
    EXPECT_EQ(ReadLine(slot, buffer, 251), e.result) << e.text;
    EXPECT_STREQ(buffer.data(), e.text);
  }
}

TEST(ReadLine, LimitIsCutToTheBuffer) {
  const std::string path = WriteFile("read_line_small.txt", "ok\n0123456789abcdef\nend\n");
  std::array<char, 256> name{};
  LineFile slot;
  ASSERT_EQ(Open(slot, name, path, 251), 2);
  std::array<char, 8> small{};
  // The eight-byte buffer holds seven characters and the NUL, so the limit 251 is cut to 7.
  EXPECT_EQ(ReadLine(slot, small, 251), -7);
  EXPECT_STREQ(small.data(), "0123456");
  EXPECT_EQ(ReadLine(slot, small, 251), 3);
}

TEST(ReadLine, UnopenableFileAndClosedSlot) {
  std::array<char, 256> buffer{};
  LineFile slot;
  EXPECT_EQ(Open(slot, buffer, testing::TempDir() + "no/such/file.txt", 251), kLineCannotOpen);
  EXPECT_FALSE(slot.IsOpen());
  EXPECT_EQ(ReadLine(slot, buffer, 251), kLineEnd);
}
