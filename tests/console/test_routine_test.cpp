// Routine T: the operation of its options, the password-expiry note at 5
// and 6 days, in the year 2100 and with a bad date, and no test option.
#include "console/engine/test_routine.h"

#include <gtest/gtest.h>

#include "common/cp1252_literal.h"
#include "console/engine/session.h"
#include "console/run_state.h"

namespace {

// Options are indexed by letter, so 'C' goes to options[2]. With no value the entry is marked as a
// bare letter; with a value it is marked as text.
void SetOption(RoutineCall& call, char letter, std::string value = {}) {
  OptionEntry& entry = call.options[static_cast<std::size_t>(letter - 'A')];
  entry.option_class = value.empty() ? kOptionLetterValue : kOptionText;
  entry.value = std::move(value);
}

// Each row with two letters, read against the rows with only one of them, shows which letter takes
// precedence. For example, "CR" gives 76 like "R" alone, not 72 like "C". A positional argument
// changes "SE" from 64 to 40.
TEST(TestRoutine, OperationOfTheFirstOptionPresent) {
  struct Case {
    std::string letters;
    bool positional;
    int operation;
  } cases[] = {
      {"", false, 0},    {"R", false, 76},  {"CR", false, 76}, {"C", false, 72}, {"TU", false, 63},
      {"U", false, 66},  {"VS", false, 71}, {"S", false, 73},  {"SE", false, 64}, {"SE", true, 40},
  };
  for (const Case& c : cases) {
    RoutineCall call;
    for (char letter : c.letters) SetOption(call, letter);
    call.positional.count = c.positional ? 1 : 0;
    EXPECT_EQ(TestOperationOf(call), c.operation) << c.letters;
  }
  // With routine letter T and no option set at all, the routine returns 5.
  RunState state;
  RoutineRun run;
  state.call.routine_letter = 'T';
  EXPECT_EQ(RunTestRoutine(state, run), 5);
}

TEST(TestRoutine, PasswordExpiry) {
  // tm_year counts from 1900 and tm_mon from 0, so this is 10 March 2026 at 14:30 local time.
  // tm_isdst -1 lets mktime decide whether summer time applies.
  struct tm t {};
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 10;
  t.tm_hour = 14;
  t.tm_min = 30;
  t.tm_isdst = -1;
  const std::time_t now = std::mktime(&t);
  struct Case {
    std::string date;
    int limit;
    char digit;  // at 193
    int code;
    std::string note;
  } cases[] = {
      {"20260315", 5, ' ', 0, " A senha expira em 005 dias (15/03/2026)."},
      {"20260316", 5, ' ', 1, " A senha expira em 006 dias (16/03/2026)."},
      {"20260316", 0, '7', 0, " A senha expira em 006 dias (16/03/2026)."},
      {"21000101", 5, ' ', 1, " A senha nunca expira."},
      {"2026AB01", 5, ' ', 2, std::string(" Data de expiração da senha (2026AB01) inválida"_cp)},
  };
  // From 10 March, 15 March is 5 days away and 16 March is 6. With a limit of 5 the codes are 0
  // and 1. With a limit of 0 and '7' at position 193, 6 days gives 0. The note text itself does
  // not depend on the code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    ControlRecord answer;
    answer.fill(' ');
    // The expiry date occupies the 8 bytes starting at 184. The cases cover a real date, the year
    // 2100 and non-digit characters.
    PutText(answer, {184, 8}, c.date);
    answer[193] = c.digit;
    std::string text = "Teste.";
    EXPECT_EQ(PasswordExpiryNote(answer, c.limit, now, text), c.code);
    EXPECT_EQ(text, "Teste." + c.note);
  }
}

}  // namespace
