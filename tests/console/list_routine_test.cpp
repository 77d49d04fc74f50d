// Lists and details of routine R: the control-record fields of each list
// form as a table, the limits of -L, the refusals, and the post-processing
// of the details X, S and Y.
#include "console/engine/list_routine.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/cp1252_literal.h"
#include "console/run_state.h"
#include "tests/console/tervosk_process.h"

namespace {

struct Field {
  std::size_t offset;
  std::string text;
};

struct ListCase {
  const char* name;
  char letter;
  std::vector<std::pair<char, std::string>> options;
  bool administrator;
  std::vector<Field> fields;
};

// The letter indexes the option array from 'A', so it must be an upper-case letter. Unlike the
// parser, the class depends only on emptiness: an empty value gets kOptionLetterValue and any
// other value gets kOptionText.
void SetOption(RoutineCall& call, char letter, std::string value) {
  OptionEntry& entry = call.options[static_cast<std::size_t>(letter - 'A')];
  entry.option_class = value.empty() ? kOptionLetterValue : kOptionText;
  entry.length = static_cast<std::int32_t>(value.size());
  entry.value = std::move(value);
}

class ListRecordTest : public ::testing::Test {
 protected:
  // Each call resets the call and refills the record with blanks, so options and fields from the
  // previous case cannot leak. The record is filled with spaces, so untouched fields read as
  // blanks. The first eight authorization bytes decide administrator rights.
  int Prepare(char letter, const std::vector<std::pair<char, std::string>>& options, bool administrator) {
    state_.call = RoutineCall{};
    state_.call.routine_letter = 'R';
    for (const auto& [option, value] : options) SetOption(state_.call, option, value);
    std::string flags = administrator ? "00000006" : "00000000";
    std::copy(flags.begin(), flags.end(), state_.logon.authorization.begin());
    record_.fill(' ');
    return PrepareListRecord(state_, record_, letter, now_);
  }
  // offset plus width must stay inside the record.
  std::string At(std::size_t offset, std::size_t width) const { return std::string(record_.data() + offset, width); }

  RunState state_;
  ControlRecord record_{};
  // 2026-03-10 14:30 local time.
  std::time_t now_ = [] {
    struct tm t {};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 10;
    t.tm_hour = 14;
    t.tm_min = 30;
    // -1 lets mktime settle daylight saving time itself, so the local hour stays 14.
    t.tm_isdst = -1;
    return std::mktime(&t);
  }();
};

TEST_F(ListRecordTest, FieldsOfEachListForm) {
  // The 20-wide field at offset 164 holding "*" and blanks, as RA and RD -G expect.
  const std::string star = "*" + std::string(19, ' ');
  // The R4 case shows the -I value turned into the field form: "123456789.oper" becomes "123456789
  // OPER" padded to 20 characters. For -C, no value gives "1", "X" stays "X" and "5" gives "0".
  const ListCase cases[] = {
      {"R1 default", '1', {}, false, {{0, "1"}, {128, "3"}, {34, "  "}}},
      {"R1 -F19", '1', {{'F', "19"}}, false, {{0, "1"}, {128, "9"}}},
      {"R1 -F11 ends in A", '1', {{'F', "11"}}, false, {{0, "1"}, {128, "A"}}},
      {"R2 -E7 -T500", '2', {{'E', "7"}, {'T', "500"}}, false, {{34, "07"}, {88, "00000500"}, {128, " "}}},
      {"R3 -E99 ignored -F05", '3', {{'E', "99"}, {'F', "05"}}, false, {{34, "  "}, {128, "5"}}},
      {"R4 -I", '4', {{'I', "123456789.oper"}}, false, {{164, "123456789 OPER      "}}},
      {"RA", 'A', {}, true, {{163, "1"}, {1, "     "}, {164, star}, {128, "9"}, {162, "0"}}},
      {"RB own institution", 'B', {}, false, {{163, "2"}, {164, std::string(20, ' ')}, {128, "9"}}},
      {"RC -C", 'C', {{'C', ""}}, false, {{163, "3"}, {162, "1"}}},
      {"RC -CX", 'C', {{'C', "X"}}, false, {{162, "X"}}},
      {"RC -C5", 'C', {{'C', "5"}}, false, {{162, "0"}}},
      {"RD blank qualifier", 'D', {}, false, {{0, "1"}, {128, "3"}, {163, "4"}}},
      {"RD -G keeps D's 3", 'D', {{'G', ""}}, true, {{128, "3"}, {164, star}}},
      {"RE -F01 -G keeps", 'E', {{'F', "01"}, {'G', ""}}, true, {{128, "A"}}},
      {"RF -F04", 'F', {{'F', "04"}}, true, {{128, "4"}, {163, "6"}}},
      {"RG -E12", 'G', {{'E', "12"}}, true, {{34, "12"}, {163, "7"}}},
      {"RH -O", 'H', {{'O', "4321"}}, false, {{224, "00004321"}, {163, "8"}}},
      {"RP", 'P', {}, false, {{128, " "}, {163, " "}}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Streaming message_text shows why a case that should succeed was refused.
    ASSERT_EQ(Prepare(c.letter, c.options, c.administrator), 0) << state_.message_text;
    for (const Field& f : c.fields) EXPECT_EQ(At(f.offset, f.text.size()), f.text) << "offset " << f.offset;
  }
}

TEST_F(ListRecordTest, OperationsOfTheLetters) {
  // Letters '2', 'Z' and '9' share operation 32, and 'S', 'X' and 'Y' share 40.
  const std::pair<char, int> cases[] = {{'1', 31}, {'2', 32}, {'3', 33}, {'4', 46}, {'A', 43}, {'H', 43},
                                        {'P', 42}, {'S', 40}, {'X', 40}, {'Y', 40}, {'Z', 32}, {'9', 32}};
  for (auto [letter, operation] : cases) EXPECT_EQ(ListOperationOf(letter), operation) << letter;
}

TEST_F(ListRecordTest, Limits) {
  struct Case {
    std::string value;
    bool lines_all;  // -T without a value
    std::string at56, at68, at88;
  } cases[] = {
      {"", false, "999999999999", "202603091430", "    "},
      {"", true, "999999999999", "202603091430", "99999999"},
      {"90", true, "999999999999", "202603101300", "99999999"},
      {"2000", true, "999999999999", "202603090510", "    "},
      {"0000000000002880", false, "999999999999", "202603081430", "    "},
      {"2026030112001440", true, "202603011200", "202602281200", "99999999"},
      {"202603011200", false, "202603011200", "            ", "    "},
  };
  // Traced from now_ (2026-03-10 14:30), offset 56 holds the upper bound and 68 the lower. With no
  // -L, the lower bound is now minus 24 hours, 202603091430. A short value counts minutes back: 90
  // gives 13:00 and 2000 gives 2026-03-09 05:10. Sixteen digits are an upper bound and minutes:
  // 202603011200 minus 1440 gives 202602281200, while twelve zeros keep 999999999999. Twelve
  // digits alone set only the upper bound and leave the lower blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::pair<char, std::string>> options{{'L', c.value}};
    if (c.lines_all) options.push_back({'T', ""});
    ASSERT_EQ(Prepare('2', options, false), 0) << state_.message_text;
    EXPECT_EQ(At(56, 12), c.at56);
    EXPECT_EQ(At(68, 12), c.at68);
    EXPECT_EQ(At(88, c.at88.size()), c.at88);
  }
  // Month 13, a non-digit, a trailing "-5" and "12a" all return 3, and the message quotes the
  // value. .data() turns the _cp literals into pointers that join the std::string.
  for (std::string bad : {"202613011200", "20260301120X", "202603011200-5", "12a"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Prepare('2', {{'L', bad}}, false), 3);
    EXPECT_EQ(state_.message_text, "Informação de limite ["_cp.data() + bad + "] inválida."_cp.data());
  }
}

// Return 3 marks a missing or invalid selector; 2 marks a refusal of rights.
TEST_F(ListRecordTest, Refusals) {
  EXPECT_EQ(Prepare('G', {}, true), 3);
  EXPECT_EQ(state_.message_text, "Evento a selecionar omitido ou inválido."_cp);
  EXPECT_EQ(Prepare('H', {}, false), 3);
  EXPECT_EQ(state_.message_text, "Protocolo origem omitido ou inválido."_cp);
  // A non-administrator is refused these letters even with a valid -E.
  for (char letter : {'A', 'E', 'F', 'Y'}) {
    EXPECT_EQ(Prepare(letter, {{'E', "12"}}, false), 2) << letter;
    EXPECT_EQ(state_.message_text, "Usuário não autorizado para operações de administração."_cp);
  }
  // Naming an institution with -I on B is refused for a non-administrator; without -I, B passes.
  EXPECT_EQ(Prepare('B', {{'I', "12345678.X"}}, false), 2);
  EXPECT_EQ(Prepare('B', {}, false), 0);
}

TEST(DetailPostProcessing, ShortFormDigestAndComplete) {
  ScratchDirectory scratch;
  RunState state;
  std::string detail(1200, '.');
  // Cycling letters make any misplaced cut change the content.
  for (std::size_t i = 0; i < detail.size(); ++i) detail[i] = static_cast<char>('a' + i % 26);
  std::string digest = std::string(40, 'F');
  detail.replace(194, 40, digest);
  const std::string path = scratch.Path("AERVOSK.rec");
  int status = 0;

  scratch.WriteFile("AERVOSK.rec", detail);
  EXPECT_EQ(PostProcessDetail(state, path, 'X', status), 0);
  // X drops bytes 922 to 987 and 1004 to 1053. It keeps 0 to 921, 988 to 1003, and everything from
  // 1054 on.
  std::string expected = detail.substr(0, 922) + detail.substr(988, 16) + detail.substr(1054);
  EXPECT_EQ(scratch.ReadFile("AERVOSK.rec"), expected);

  scratch.WriteFile("AERVOSK.rec", detail);
  // S replaces the file with the 40-byte field at offset 194 and sets status 10.
  EXPECT_EQ(PostProcessDetail(state, path, 'S', status), 0);
  EXPECT_EQ(status, 10);
  EXPECT_EQ(scratch.ReadFile("AERVOSK.rec"), digest);

  // With that field blank, S sets status 11 and deletes the file.
  detail.replace(194, 40, std::string(40, ' '));
  scratch.WriteFile("AERVOSK.rec", detail);
  EXPECT_EQ(PostProcessDetail(state, path, 'S', status), 0);
  EXPECT_EQ(status, 11);
  EXPECT_FALSE(scratch.Exists("AERVOSK.rec"));

  scratch.WriteFile("AERVOSK.rec", detail);
  EXPECT_EQ(PostProcessDetail(state, path, 'Y', status), 0);
  EXPECT_EQ(scratch.ReadFile("AERVOSK.rec"), detail);

  // 1000 bytes stop short of offset 1054, so X returns 2 with the retrieval message.
  scratch.WriteFile("AERVOSK.rec", detail.substr(0, 1000));  // shorter than the offsets X uses
  EXPECT_EQ(PostProcessDetail(state, path, 'X', status), 2);
  EXPECT_EQ(state.message_text, "Erro na recuperação do arquivo de detalhamento."_cp);
}

}  // namespace
