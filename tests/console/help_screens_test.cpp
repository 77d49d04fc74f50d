// The help screens, byte for byte in code page 1252 against fixture files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/help_lines.h"

namespace {

std::string Fixture(const std::string& name) {
  // Binary mode compares code page 1252 bytes and line ends unchanged. A missing fixture reads as
  // empty and fails the match.
  std::ifstream file(std::string(VELTRANE_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string Shown(char topic) {
  std::string text;
  // Every line, the last included, gets a newline, so the fixtures must end with one.
  for (const std::string& line : HelpScreen(topic)) text += line + "\n";
  return text;
}

TEST(HelpScreens, MatchTheFixtures) {
  EXPECT_EQ(Shown('@'), Fixture("console_help_at.txt"));
  EXPECT_EQ(Shown('H'), Fixture("console_help_H.txt"));
  EXPECT_EQ(Shown('E'), Fixture("console_help_E.txt"));
}

TEST(HelpScreens, EveryRoutineHasAScreenAndTheTableHoldsAllLines) {
  EXPECT_EQ(HelpLines().size(), 221u);
  // Each character of the string is a topic that must have lines. 'C' has none.
  for (char topic : std::string("@HELRIVDTOZ")) EXPECT_FALSE(HelpScreen(topic).empty()) << topic;
  EXPECT_TRUE(HelpScreen('C').empty());
}

}  // namespace
