// Routine D's option rules: the operation each form selects, its fields,
// and the refusals with their codes.
#include "console/engine/directive_routine.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/cp1252_literal.h"
#include "console/engine/session.h"
#include "console/run_state.h"

namespace {

// The letter indexes options from 'A', so 'N' lands at index 13. Only capital letters A to Z are
// valid here. An empty value marks the option as letter-only; any other value marks it as text.
void SetOption(RoutineCall& call, char letter, std::string value) {
  OptionEntry& entry = call.options[static_cast<std::size_t>(letter - 'A')];
  entry.option_class = value.empty() ? kOptionLetterValue : kOptionText;
  entry.value = std::move(value);
}

// Each case sets options and an eight-character authorization string. A refused case then checks
// its code and message. An accepted case checks the operation and one field written into the
// record.
TEST(DirectiveRoutine, OptionRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> options;
    const char* flags;
    int code;
    int operation;           // when accepted
    std::string message;     // when refused
    // The field is compared at this offset of the record for its own length. For instance, "31" at
    // offset 34 checks two characters.
    std::size_t offset;  // a field written, when accepted
    std::string field;
  } cases[] = {
      {"update", {{'V', ""}}, "00000000", 0, 34, "", 0, " "},
      {"-P and -A", {{'P', ""}, {'A', ""}, {'N', "5"}}, "00000002", 2, 0, "Deve ser indicada apenas uma das opções A/R/P"_cp.data(), 0, ""},
      {"none of A/R/P", {{'N', "5"}}, "00000002", 2, 0, "Deve ser indicada apenas uma das opções A/R/P"_cp.data(), 0, ""},
      {"-R", {{'R', ""}, {'N', "5"}}, "00000002", 0, 81, "", 34, "31"},
      {"-A -G", {{'A', ""}, {'N', "77"}, {'G', ""}}, "00000004", 0, 82, "", 26, "0000007798"},
      {"-P without level 1", {{'P', ""}, {'N', "5"}}, "00000000", 2, 0, "Usuário não autorizado para operações de administração."_cp.data(), 0, ""},
      {"-P -G with level 1 only", {{'P', ""}, {'N', "5"}, {'G', ""}}, "00000002", 2, 0, "Usuário não autorizado para operações de administração."_cp.data(), 0, ""},
      {"-P without -N", {{'P', ""}}, "00000002", 3, 0, "Número de protocolo omitido ou inválido."_cp.data(), 0, ""},
      {"1-digit event", {{'E', "5"}, {'N', "5"}}, "00000002", 3, 0, "Informação de evento [-E] omitida ou inválida."_cp.data(), 0, ""},
      {"event 00", {{'E', "00"}, {'N', "5"}}, "00000002", 3, 0, "Informação de evento [-E] omitida ou inválida."_cp.data(), 0, ""},
      {"bad situation", {{'E', "12"}, {'S', "123"}, {'N', "5"}}, "00000002", 3, 0, "Informação de erro [-S] inválida."_cp.data(), 0, ""},
      {"event with situation", {{'E', "12"}, {'S', "00042"}, {'N', "5"}}, "00000002", 0, 68, "", 129, "00042"},
      {"event with any situation", {{'E', "12"}, {'S', "*"}, {'N', "5"}}, "00000002", 0, 80, "", 0, "4"},
      {"destine", {{'I', "123456789.x"}, {'N', "5"}}, "00000002", 0, 67, "", 164, "123456789 X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh RunState for each case keeps the options, authorization and message of the previous
    // case from carrying over.
    RunState state;
    state.call.routine_letter = 'D';
    for (const auto& [letter, value] : c.options) SetOption(state.call, letter, value);
    // Exactly eight characters are copied, so every flags string in the table must have at least
    // eight.
    std::copy_n(c.flags, 8, state.logon.authorization.begin());
    RoutineRun run;
    // With the record filled with blanks, the "update" case's expected " " at offset 0 passes if
    // that position is left unwritten or written as a blank.
    run.record.fill(' ');
    // ASSERT stops the test at the first case whose code differs, and prints the message that
    // PrepareDirective left.
    ASSERT_EQ(PrepareDirective(state, run), c.code) << state.message_text;
    // For a refusal only the message is compared. The operation and the record are not looked at.
    if (c.code != 0) {
      EXPECT_EQ(state.message_text, c.message);
      continue;
    }
    EXPECT_EQ(run.operation, c.operation);
    EXPECT_EQ(std::string(run.record.data() + c.offset, c.field.size()), c.field);
  }
}

}  // namespace
