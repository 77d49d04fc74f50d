// The command-line grammar: routine letter, option classes, the file form of
// option values, positional arguments and the tokens that stop parsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/parse_arguments.h"
#include "tests/console/tervosk_process.h"

namespace {

// Option classes as the table uses them: 2 for all-digit values such as "007", 1 for no value, ":"
// or "R5", and 3 for text such as "A1B" or a value read from a file.
struct ExpectedOption {
  char letter;
  int option_class;
  std::string value;
};

// accepted is what ParseArguments returns: the number of tokens taken before parsing stopped. It
// equals the token count when every token is accepted. routine is '@' when no routine letter was
// recognised. Only the letters listed in options are checked, but positional must match exactly.
struct GrammarCase {
  const char* what;
  std::vector<std::string> tokens;
  int accepted;
  char routine;
  std::vector<ExpectedOption> options;
  std::vector<std::string> positional;
};

// The first line of this fixture must read "Observacao do envio", as the file-form case expects.
const std::string kOptionFile = std::string(VELTRANE_TEST_DATA) + "/console_option_value.txt";

// Cases before the blank line parse every token. The later ones stop early, and the call keeps
// what came before the stop. For example, "-D1 -D2" returns 2 with D still "1", and a third
// positional argument returns 3 with only two kept. A slash token is an option unless it is an
// absolute path or an existing directory.
std::vector<GrammarCase> Cases() {
  return {
      {"hyphen option, lower-case letter", {"E", "-d4010"}, 2, 'E', {{'D', 2, "4010"}}, {}},
      {"slash option", {"E", "/D4010"}, 2, 'E', {{'D', 2, "4010"}}, {}},
      {"option without value", {"E", "-D"}, 2, 'E', {{'D', 1, ""}}, {}},
      {"value classes",
       {"E", "-DR5", "-A12A", "-CA1B", "-N007"},
       5,
       'E',
       {{'D', 1, "R5"}, {'A', 3, "12A"}, {'C', 3, "A1B"}, {'N', 2, "007"}},
       {}},
      {"option before the routine", {"-Q", "E", "dados.txt"}, 3, 'E', {{'Q', 1, ""}}, {"dados.txt"}},
      {"lower-case routine letter", {"e"}, 1, 'E', {}, {}},
      {"trailing blanks dropped from options", {"E ", "-D12  "}, 2, 'E', {{'D', 2, "12"}}, {}},
      {"value as typed", {"E", "-Oobs_Livre"}, 2, 'E', {{'O', 3, "obs_Livre"}}, {}},
      {"colon alone is a value", {"E", "-O:"}, 2, 'E', {{'O', 1, ":"}}, {}},
      {"value from the first line of a file", {"E", "-O:" + kOptionFile}, 2, 'E', {{'O', 3, "Observacao do envio"}}, {}},
      {"absolute path is a positional argument", {"E", "/home/op/dados.txt"}, 2, 'E', {}, {"/home/op/dados.txt"}},
      {"existing directory is a positional argument", {"E", "/tmp"}, 2, 'E', {}, {"/tmp"}},
      {"two positional arguments", {"Z", "a.zip", "-U", "pasta"}, 4, 'Z', {{'U', 1, ""}}, {"a.zip", "pasta"}},
      {"lone hyphen is a positional argument", {"E", "-"}, 2, 'E', {}, {"-"}},
      {"help with a topic", {"H", "E"}, 2, 'H', {}, {"E"}},

      {"option given twice", {"E", "-D1", "-D2"}, 2, 'E', {{'D', 2, "1"}}, {}},
      {"third positional argument", {"E", "a", "b", "c"}, 3, 'E', {}, {"a", "b"}},
      {"X is no routine", {"X"}, 0, '@', {}, {}},
      {"first word not a routine letter", {"dados.txt", "E"}, 0, '@', {}, {}},
      {"option letter not A to Z", {"E", "-1"}, 1, 'E', {}, {}},
      {"option file missing", {"E", "-O:/nonexistent/obs.txt"}, 1, 'E', {}, {}},
  };
}

TEST(Grammar, ParsesTheTableOfCalls) {
  for (const GrammarCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // The views point into c.tokens, which outlives the parse within this loop pass.
    std::vector<std::string_view> tokens(c.tokens.begin(), c.tokens.end());
    RoutineCall call;
    EXPECT_EQ(ParseArguments(tokens, call), c.accepted);
    EXPECT_EQ(call.routine_letter, c.routine);
    for (const ExpectedOption& option : c.options) {
      // The option's length field must match the size of the expected value, so a trimmed value
      // such as "12" from "-D12  " is checked for both text and length.
      const OptionEntry& entry = OptionOf(call, option.letter);
      EXPECT_EQ(entry.option_class, option.option_class) << option.letter;
      EXPECT_EQ(entry.value, option.value) << option.letter;
      EXPECT_EQ(entry.length, static_cast<int>(option.value.size())) << option.letter;
    }
    // ASSERT stops the case before positional values are indexed when the count differs.
    ASSERT_EQ(call.positional.count, static_cast<int>(c.positional.size()));
    for (std::size_t i = 0; i < c.positional.size(); ++i) EXPECT_EQ(call.positional.values[i], c.positional[i]);
  }
}

// The limits of the fixed fields: a value file line of 251 characters, an
// option token of 254 and a positional argument of 255; one more stops.
TEST(Grammar, RefusesWhatExceedsItsField) {
  ScratchDirectory scratch;
  struct Limit {
    const char* what;
    std::string token;
    bool accepted;
  };
  // 251 characters plus the newline fit the value field; 252 do not.
  scratch.WriteFile("fits.txt", std::string(251, 'x') + "\n");
  scratch.WriteFile("long.txt", std::string(252, 'x') + "\n");
  // An empty first line is refused even though a second line follows.
  scratch.WriteFile("empty.txt", "\nsecond line\n");
  std::string fits = scratch.Path("fits.txt"), too_long = scratch.Path("long.txt"), empty = scratch.Path("empty.txt");
  // "-O" plus 252 letters makes a 254-character token, the largest accepted.
  const Limit limits[] = {
      {"value file line of 251", "-O:" + fits, true},
      {"value file line of 252", "-O:" + too_long, false},
      {"value file with an empty first line", "-O:" + empty, false},
      {"option token of 254", "-O" + std::string(252, 'a'), true},
      {"option token of 255", "-O" + std::string(253, 'a'), false},
      {"positional argument of 255", std::string(255, 'p'), true},
      {"positional argument of 256", std::string(256, 'p'), false},
  };
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.what);
    std::vector<std::string_view> tokens = {"E", limit.token};
    RoutineCall call;
    // A refused token is the second one, so the parse stops with 1 instead of 2.
    EXPECT_EQ(ParseArguments(tokens, call), limit.accepted ? 2 : 1);
  }
}

}  // namespace
