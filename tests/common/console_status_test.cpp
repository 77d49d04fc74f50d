/*
 * Tests ConsoleStatus, which prints a status line and keeps in ConsoleState the length of a
 * transient line still on screen, so that the next call can erase it with backspaces.
 * CapturedConsole points the console's output at an open_memstream buffer, and Take returns only
 * the text printed since the previous Take. The tests cover erasing, width cutting and padding,
 * and Windows-1252 text that is shown converted while its length is counted in characters.
 */
#include "common/console_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/cp1252_literal.h"

namespace {

// A console whose output lands in memory.
class CapturedConsole {
 public:
  // The stream reallocates data_ as it grows and updates data_ and size_ only on flush or close.
  // The destructor closes the stream before freeing the buffer.
  CapturedConsole() { console.out = open_memstream(&data_, &size_); }
  ~CapturedConsole() {
    std::fclose(console.out);
    std::free(data_);
  }
  // What was printed since the last call.
  std::string Take() {
    // Flushing updates data_ and size_, so the slice after taken_ covers everything printed so
    // far.
    std::fflush(console.out);
    std::string text(data_ + taken_, size_ - taken_);
    taken_ = size_;
    return text;
  }

  ConsoleState console;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t taken_ = 0;
};

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(ConsoleStatus, ErasesThePendingTransientLine) {
  struct Case {
    int first_length, second_length, second_flags;
    std::string expected_erase;
    int pending_after;
  } cases[] = {
      {10, 4, 0, Repeat("\b \b", 6) + Repeat("\b", 4), 0},
      {4, 10, kStatusTransient, Repeat("\b", 4), 10},
      {5, 0, kStatusNoNewLine, Repeat("\b \b", 5), 0},
  };
  for (const auto& c : cases) {
    CapturedConsole captured;
    EXPECT_EQ(ConsoleStatus(captured.console, std::string(c.first_length, 'a'), kStatusTransient), c.first_length);
    EXPECT_EQ(captured.Take(), std::string(c.first_length, 'a'));
    EXPECT_EQ(captured.console.pending_transient, c.first_length);

    const std::string second(c.second_length, 'b');
    ConsoleStatus(captured.console, second, c.second_flags);
    // Only the permanent line with flags 0 ends with a newline. The other two cases pass a flag
    // that suppresses it.
    const std::string end = c.second_flags ? "" : "\n";
    EXPECT_EQ(captured.Take(), c.expected_erase + second + end) << c.first_length << " " << c.second_length;
    EXPECT_EQ(captured.console.pending_transient, c.pending_after);
  }
}

TEST(ConsoleStatus, PermanentLinesLeaveNothingToErase) {
  CapturedConsole captured;
  ConsoleStatus(captured.console, "sem fim", kStatusNoNewLine);
  ConsoleStatus(captured.console, "linha", 0);
  // Lines that are not transient are never erased, so the second simply follows the first.
  EXPECT_EQ(captured.Take(), "sem fimlinha\n");
}

TEST(ConsoleStatus, WidthCutsAndPads) {
  struct Case {
    std::string text;
    int flags, width, result;
    std::string shown;
  } cases[] = {
      {"abcdef", 0, 3, 3, "abc\n"},
      {"ab", kStatusPad, 5, 5, "ab   \n"},
      {std::string(300, 'x'), 0, 0, 255, std::string(255, 'x') + "\n"},
      {std::string(300, 'x'), 0, 400, 255, std::string(255, 'x') + "\n"},
      {"", 0, 0, 0, "\n"},
  };
  for (const auto& c : cases) {
    CapturedConsole captured;
    EXPECT_EQ(ConsoleStatus(captured.console, c.text, c.flags, c.width), c.result);
    EXPECT_EQ(captured.Take(), c.shown);
  }
}

TEST(ConsoleStatus, ConvertsCodePage1252ButCountsCharacters) {
  CapturedConsole captured;
  // Six Windows-1252 bytes print as seven UTF-8 bytes. The result and the erase below both count
  // 6, the characters on screen.
  EXPECT_EQ(ConsoleStatus(captured.console, "Versão"_cp, kStatusTransient), 6);
  EXPECT_EQ(captured.Take(), "Versão");
  ConsoleStatus(captured.console, "", 0);
  EXPECT_EQ(captured.Take(), Repeat("\b \b", 6) + "\n");
}
