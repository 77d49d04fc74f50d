#include "console/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Configuration Text(std::string body) { return Configuration{std::move(body)}; }

std::vector<std::string> Fields(const ConfigFields& row) {
  std::vector<std::string> out;
  for (int i = 0; i < row.count; ++i) out.emplace_back(row[i]);
  return out;
}

const Configuration kSample = Text(
    "; comment\r\n"
    "[Main]\r\n"
    "PortaX=9\r\n"
    "Porta=1024\r\n"
    "vercfg = 3.1\r\n"
    "Titulo= Com brancos \r\n"
    "Semigual\r\n"
    "Semigual=2\r\n"
    "[Publico]\r\n"
    "Operador=VELTR.PUBLICO\r\n"
    "[TabArq]\r\n"
    "A=4010,1,BALMENSA,CRT4010,Balancete,0\r\n"
    "; a comment line is not a row\r\n"
    "A\r\n"
    "A=  40901,16,TESTE901\r\n"
    "B=not a row of this table\r\n"
    "A=4016,1,BALPATRI\r\n"
    "[TabMen]\r\n"
    "M=x,%P03,y\r\n"
    "M=a,\"b,c\",d\r\n"
    "M=%P1x,%P99,%P\r\n"
    "M=0,-1,-1\r\n"
    "[TabT02]\r\n"
    "Primeira linha\r\n"
    "; comentario\r\n"
    ";; comeca com ponto e virgula\r\n"
    "\r\n"
    "[TabT03]\r\n"
    "; so comentario\r\n"
    "[TabUni]\r\n"
    "U=00001,1,4010\r\n");

}  // namespace

TEST(ConfigValue, KeysArePrefixesOfTheLineAndTheFirstMatchWins) {
  struct Case {
    const char* key;
    const char* section;
    const char* value;
  } cases[] = {
      {"Porta", "Main", "9"},         // PortaX=9 comes first and begins with "Porta"
      {"PORTAX", "main", "9"},        // key and section without regard to case
      {"Vercfg", "Main", " 3.1"},     // "=" at or after the key's length; blanks after it kept
      {"Titulo", "Main", " Com brancos "},
      {"Semigual", "Main", "2"},      // a line without "=" is not a key line
      {"Operador", "Main", ""},       // only within the section
      {"Operador", "Publico", "VELTR.PUBLICO"},
      {"Senha", "Publico", ""},
      {"Porta", "Ausente", ""},
      {"A", "TabArq", "4010,1,BALMENSA,CRT4010,Balancete,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigValue(kSample, c.key, c.section), c.value) << c.key << " " << c.section;
  EXPECT_EQ(ConfigValue(kSample, "Porta"), "9");  // section "Main" by default
}

TEST(ConfigRow, FindsRowsByOrdinalOrKeyAndSplitsThem) {
  struct Case {
    ConfigTable table;
    int ordinal;
    int max_fields;
    const char* key;
    std::vector<std::string> fields;
    int ordinal_found;
  } cases[] = {
      {kTabArq, 1, 6, "", {"4010", "1", "BALMENSA", "CRT4010", "Balancete", "0"}, 1},
      {kTabArq, 2, 6, "", {"40901", "16", "TESTE901"}, 2},  // blanks after "=" skipped; "A" alone is no row
      {kTabArq, 1, 3, "", {"4010", "1", "BALMENSA"}, 1},    // cut to the fields asked for
      {kTabArq, 1, 6, "4016", {"4016", "1", "BALPATRI"}, 3},
      {kTabArq, 1, 6, "balp", {}, 0},                       // a key is matched against the value's start
      {kTabArq, 1, 6, "4090", {"40901", "16", "TESTE901"}, 2},
      {kTabArq, 3, 6, "4010", {}, 0},                       // at or after the ordinal
      {kTabArq, 4, 6, "", {}, 0},
      {kTabMen, 1, 20, "", {"x", "5002", "y"}, 1},          // %P03 = 5000 + 3 - 1
      {kTabMen, 2, 20, "", {"a", "b,c", "d"}, 2},           // quotes removed, "," inside kept
      {kTabMen, 3, 20, "", {"%P1x", "5098", "%P"}, 3},      // only "%P" and two digits
      {kTabMen, 1, 20, "0,-1", {"0", "-1", "-1"}, 4},
      {kTabUni, 1, 20, "00001", {"00001", "1", "4010"}, 1}, // the table after a help section
      {kTabCrt, 1, 20, "", {}, 0},                          // table absent
  };
  for (const auto& c : cases) {
    ConfigFields row;
    int count = ConfigRow(kSample, c.table, c.ordinal, c.max_fields, c.key, row);
    EXPECT_EQ(count, static_cast<int>(c.fields.size())) << c.table << "/" << c.ordinal << "/" << c.key;
    EXPECT_EQ(Fields(row), c.fields) << c.table << "/" << c.ordinal << "/" << c.key;
    EXPECT_EQ(row.ordinal, c.ordinal_found) << c.table << "/" << c.ordinal << "/" << c.key;
  }
}

TEST(ConfigRow, LongLinesAndManyFieldsAreCut) {
  std::string many = "M=";
  for (int i = 0; i < 30; ++i) many += std::to_string(i) + ",";
  std::string long_value(600, 'x');
  Configuration config = Text("[TabMen]\r\n" + many + "\r\nM=" + long_value + ",tail\r\nM=last\r\n");

  ConfigFields row;
  EXPECT_EQ(ConfigRow(config, kTabMen, 1, 99, "", row), kConfigMaxFields);
  EXPECT_EQ(row[19], "19");
  EXPECT_EQ(row[20], "");

  EXPECT_EQ(ConfigRow(config, kTabMen, 2, 20, "", row), 1);  // the line is cut at 511 characters
  EXPECT_EQ(row[0], std::string(kConfigLineMax - 2, 'x'));
  EXPECT_EQ(ConfigRow(config, kTabMen, 3, 20, "", row), 1);  // and the rest of it is no line of its own
  EXPECT_EQ(row[0], "last");

  Configuration long_key = Text("[Main]\r\nChave=" + long_value + "\r\n");
  EXPECT_EQ(ConfigValue(long_key, "Chave").size(), kConfigLineMax - 6);
}

TEST(ConfigRow, AcceptsLineFeedAloneAsLineEnd) {
  Configuration config = Text("[TabArq]\nA=4010,1\nA=4016,2");
  ConfigFields row;
  EXPECT_EQ(ConfigRow(config, kTabArq, 2, 6, "", row), 2);
  EXPECT_EQ(row[0], "4016");
}

TEST(ConfigText, TakesTheSectionLinesWithoutComments) {
  std::string text;
  EXPECT_EQ(ConfigText(kSample, 2, text), kConfigTextFound);
  EXPECT_EQ(text, "Primeira linha\n; comeca com ponto e virgula\n");
  EXPECT_EQ(ConfigText(kSample, 3, text), kConfigTextEmpty);
  EXPECT_EQ(ConfigText(kSample, 4, text), kConfigTextMissing);
  EXPECT_EQ(ConfigText(kSample, 100, text), kConfigTextMissing);
  EXPECT_EQ(text, "");
}
