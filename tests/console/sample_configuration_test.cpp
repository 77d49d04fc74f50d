// The sample configuration that the build enciphers is complete: every table
// that the programs read is there and well formed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "common/builtin_server.h"
#include "common/cp1252_literal.h"
#include "common/hex.h"
#include "console/configuration.h"
#include "console/document_access.h"
#include "console/record_check.h"
#include "console/run_state.h"

namespace {

// The file is read in binary so CR LF pairs reach the checks unchanged; if it cannot be opened the
// text is empty, which the first test's size check reports.
Configuration LoadSample() {
  std::ifstream in(VELTRANE_TEST_DATA "/../../data/MARLUNE.CFG", std::ios::binary);
  return Configuration{std::string(std::istreambuf_iterator<char>(in), {})};
}

const Configuration& Sample() {
  // Function-local static: the file is read once, on first use, and every test here shares that
  // one Configuration.
  static const Configuration sample = LoadSample();
  return sample;
}

// std::stoi throws on a field with no leading number, which gtest reports as a failure; a field
// such as "12A" reads as 12.
int Number(std::string_view text) { return std::stoi(std::string(text)); }

// The first "TabMen" row for a status, detail and operation, as the message
// lookup takes it ("-1" matches anything); 0 when none.
int MessageRow(int status, int detail, int operation) {
  ConfigFields row;
  // Rows are taken by ordinal from 1 until ConfigRow returns 0 or less, and the first match wins,
  // so a row's position in the table decides which message a status gets.
  for (int ordinal = 1; ConfigRow(Sample(), kTabMen, ordinal, 4, {}, row) > 0; ++ordinal) {
    auto matches = [](std::string_view field, int value) { return field == "-1" || Number(field) == value; };
    if (matches(row[0], status) && matches(row[1], detail) && matches(row[2], operation)) return ordinal;
  }
  return 0;
}

}  // namespace

TEST(SampleConfiguration, IsCodePage1252WithCrLfLinesOfAtMost511) {
  const std::string& text = Sample().text;
  ASSERT_GT(text.size(), 100u);
  // The _cp literal holds the word's code page 1252 bytes, so finding it, and not finding the
  // UTF-8 pair for "ç", shows how the file is encoded.
  EXPECT_NE(text.find("Configuração"_cp), std::string::npos);
  EXPECT_EQ(text.find("\xC3\xA7"), std::string::npos);  // a UTF-8 "ç"
  // Each line is measured without its CR, and the LF after each CR is skipped so it is not flagged
  // as a bare line feed. start reaches text.size() only when the last line also ends in CR LF.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ADD_FAILURE() << "line feed without carriage return at " << i;
    if (text[i] != '\r') continue;
    ASSERT_LT(i + 1, text.size());
    EXPECT_EQ(text[i + 1], '\n') << i;
    EXPECT_LE(i - start, kConfigLineMax) << text.substr(start, 40);
    start = i + 2;
    ++i;
  }
  EXPECT_EQ(start, text.size());
}

TEST(SampleConfiguration, KeysThatThePartsRead) {
  // Each of these keys must have a non-empty value in the sample.
  for (const char* key : {"Vercfg", "Titulo", "Internet", "InterFAQ", "MaxLinRel", "TabTrans", "ServDNS", "Porta",
                          "SeqKey", "MaxTamVol", "MinVolume", "TrnR01", "TrnR35", "TrnR61"})
    EXPECT_FALSE(ConfigValue(Sample(), key).empty()) << key;
  EXPECT_FALSE(ConfigValue(Sample(), "Operador", "Publico").empty());
  EXPECT_FALSE(ConfigValue(Sample(), "Senha", "Publico").empty());

  // Sized for 256 hex digits; ChPub1 and ChPub2 joined must spell out the built-in modulus
  // exactly.
  std::string modulus(256, ' ');
  HexEncode(modulus, kBuiltInModulus);
  EXPECT_EQ(std::string(ConfigValue(Sample(), "ChPub1")) + std::string(ConfigValue(Sample(), "ChPub2")), modulus);
}

TEST(SampleConfiguration, DocumentsAndTheirCriteria) {
  ConfigFields row;
  int documents = 0;
  // Each document row must have exactly kArqFields fields, a code of 4 or 5 characters, a file
  // name of at most 8 and a description of at most 48.
  for (int ordinal = 1; ConfigRow(Sample(), kTabArq, ordinal, kArqFields, {}, row) > 0; ++ordinal, ++documents) {
    std::string code(row[kArqDocument]);
    EXPECT_EQ(row.count, kArqFields) << code;
    EXPECT_TRUE(code.size() == 4 || code.size() == 5) << code;
    EXPECT_LE(row[kArqFile].size(), 8u) << code;
    EXPECT_LE(row[kArqDescription].size(), 48u) << code;
    std::string criterion(row[kArqCriterion]);
    if (criterion == kNoRecordCheck) continue;
    ConfigFields criterion_row;
    Criterion parsed;
    // The criterion named by the document is looked up as a key in kTabCrt; its row must have
    // kCriterionFields fields, parse within kWorkBufferSize and carry the same name back.
    EXPECT_EQ(ConfigRow(Sample(), kTabCrt, 1, kConfigMaxFields, criterion, criterion_row), kCriterionFields) << code;
    EXPECT_TRUE(ReadCriterion(criterion_row, kWorkBufferSize, parsed)) << code;
    EXPECT_EQ(parsed.name, criterion) << code;
  }
  EXPECT_GE(documents, 8);
}

TEST(SampleConfiguration, MessagesForEveryClientStatusAndACatchAll) {
  // The first row that matches 99999/99999/99 serves as the catch-all. The ordinal after it must
  // be empty, so it is also the table's last row.
  const int catch_all = MessageRow(99999, 99999, 99);
  ASSERT_GT(catch_all, 0);
  ConfigFields row;
  ASSERT_EQ(ConfigRow(Sample(), kTabMen, catch_all + 1, 4, {}, row), 0);  // the last row
  struct Case {
    int status, detail, operation;
  } cases[] = {{121, 10061, 62}, {123, 150, 1}, {124, 0, 35}, {125, 1, 62}, {126, 0, 1}, {77, 2, 1},
               {57, 28, 35},     {54, 0, 1},    {34, 34001, 35}, {34, 34002, 35}, {34, 34003, 35},
               {0, 0, 1},        {0, 0, 35},    {0, 0, 62},   {0, 21, 61},  {101, 0, 0},   {102, 12, 0},
               {106, 0, 0},      {107, 0, 0},   {111, 3, 0},  {5000, 0, 1}, {72, 3, 62}};
  // Each listed combination must hit a row before the catch-all, so none of them falls through to
  // the generic message.
  for (const auto& c : cases) {
    int found = MessageRow(c.status, c.detail, c.operation);
    EXPECT_GT(found, 0) << c.status << "/" << c.detail;
    EXPECT_LT(found, catch_all) << c.status << "/" << c.detail;
  }
  // Asking for up to 20 fields shows that each row has exactly four and no more; the fourth is
  // empty or begins with a digit from 0 to 3.
  for (int ordinal = 1; ConfigRow(Sample(), kTabMen, ordinal, 20, {}, row) > 0; ++ordinal) {
    EXPECT_EQ(row.count, 4) << ordinal;
    EXPECT_TRUE(row[3].empty() || (row[3][0] >= '0' && row[3][0] <= '3')) << ordinal;  // severity digit
  }
}

TEST(SampleConfiguration, WindowedProgramTablesAndHelpTexts) {
  ConfigFields row;
  // kTabSit and kTabRel must each have a first row, and every row must have exactly four fields.
  for (ConfigTable table : {kTabSit, kTabRel}) {
    ASSERT_GT(ConfigRow(Sample(), table, 1, 20, {}, row), 0) << table;
    for (int ordinal = 1; ConfigRow(Sample(), table, ordinal, 20, {}, row) > 0; ++ordinal)
      EXPECT_EQ(row.count, 4) << table << "/" << ordinal;
  }
  // Keyed lookups: the row keyed "00001" needs at least 3 fields, "VELTR" at least 2, and
  // "VELTR.GESTOR" exactly 2.
  EXPECT_GE(ConfigRow(Sample(), kTabUni, 1, 20, "00001", row), 3);
  EXPECT_GE(ConfigRow(Sample(), kTabUni, 1, 20, "VELTR", row), 2);
  EXPECT_EQ(ConfigRow(Sample(), kTabOpe, 1, 20, "VELTR.GESTOR", row), 2);
  std::string text;
  // Texts numbered 2 to 6 must each be found.
  for (int number = 2; number <= 6; ++number) EXPECT_EQ(ConfigText(Sample(), number, text), kConfigTextFound) << number;
}
