// Final texts from the message table: row matching and placeholders.
#include "protocol/message_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Wraps a vector as a MessageRowReader whose ordinals start at 1, so ordinal 1 reads rows[0]. The
// lambda holds the vector by reference, so the vector must outlive every call of the returned
// reader; each test here passes a named vector that lives through the call.
MessageRowReader Rows(const std::vector<MessageTableRow>& rows) {
  return [&rows](int ordinal, MessageTableRow& row) {
    // Ordinals of zero or less, and ordinals past the last row, return false, which ends the
    // search in FindMessageText.
    if (ordinal < 1 || static_cast<std::size_t>(ordinal) > rows.size()) return false;
    row = rows[static_cast<std::size_t>(ordinal) - 1];
    return true;
  };
}

// The rows are tried in order and the first match wins, with -1 in a row matching any value. For
// example, 72/4/60 fails row 2, which needs detail 3, and takes row 3. 0/0/60 fails row 1, which
// needs operation 62, and fails rows 2 and 3, which need status 72, so it falls to the all -1 row.
TEST(MessageTable, FirstMatchingRowInFileOrder) {
  const std::vector<MessageTableRow> rows = {
      {"0", "-1", "62", "0logon"},
      {"72", "3", "-1", "2expired"},
      {"72", "-1", "-1", "3blocked"},
      {"-1", "-1", "-1", "3anything"},
  };
  struct Case {
    std::int32_t status, detail;
    int operation;
    const char* text;
  };
  for (const Case& c : {Case{0, 5, 62, "0logon"}, Case{72, 3, 60, "2expired"}, Case{72, 4, 60, "3blocked"},
                        Case{0, 0, 60, "3anything"}, Case{-7, -1, 1, "3anything"}}) {
    EXPECT_EQ(FindMessageText(Rows(rows), c.status, c.detail, c.operation), c.text) << c.status << "/" << c.detail;
  }
  const std::vector<MessageTableRow> none;
  // An empty table and a default-constructed reader both give kUnforeseenResult rather than an
  // empty text.
  EXPECT_EQ(FindMessageText(Rows(none), 1, 2, 3), kUnforeseenResult);
  EXPECT_EQ(FindMessageText({}, 1, 2, 3), kUnforeseenResult);
}

// Record placeholders %01 to %06 come from the control record, %11 to %19 are numbers, and %20 to
// %25 are strings. Inside the user fields a run of spaces becomes one dot, so "VELTR     GESTOR"
// gives "VELTR.GESTOR", while %04 and %05 keep their trailing spaces.
TEST(MessageTable, Placeholders) {
  ControlRecord record;
  record.fill(' ');
  PutText(record, kRecUser, "000010001 OPER1");
  PutText(record, kRecSecondUser, "VELTR     GESTOR");
  PutText(record, kRecProtocol, "00001234");
  PutText(record, kRecTransaction, "GOLM300");
  PutText(record, kRecVersion, "3107");
  PutText(record, kRecSituation, "12345");
  ResultFields fields;
  fields.operation = 5;
  fields.record = &record;
  fields.status = 34;
  fields.detail = 1234567;
  // The view holds 22 bytes with a NUL inside, and %20 stops at that NUL.
  fields.server_text = std::string_view("texto do servidor\0lixo", 22);
  fields.host = "golm, IP=10.0.0.1";
  fields.local_file = "/tmp/a.zip";
  fields.input_file = "dados.txt";
  fields.program_directory = "/opt/golm";
  fields.destination = "\\\\destino";

  struct Case {
    const char* text;
    const char* expected;
  };
  // %14 to %19 pair the status with the detail cut to its last two, three and four digits: 1234567
  // gives 67, 567 and 4567. Unknown codes such as %07, a single-digit %9, a lone % and "100%" pass
  // through unchanged. A backslash followed by n becomes CR LF.
  const Case cases[] = {
      {"%01", "000010001.OPER1"},
      {"%02", "VELTR.GESTOR"},
      {"[%03][%04]", "[00001234][GOLM300 ]"},
      {"[%05][%06]", "[3107 ][12345]"},
      {"%11", "05"},
      {"%12/%13", "34/34567"},  // ZZZZ9 keeps the last five digits
      {"%14 %15 %16 %17 %18 %19", "34 67 34 567 34 4567"},
      {"%20", "texto do servidor"},
      {"%21|%22|%23|%24|%25", "golm, IP=10.0.0.1|/tmp/a.zip|dados.txt|/opt/golm|\\\\destino"},
      {"100% certo %07 %9 %", "100% certo %07 %9 %"},
      {"linha\\nsegunda", "linha\r\nsegunda"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandResultText(c.text, fields), c.expected) << c.text;

  fields.status = 0;
  // A negative detail is printed without its sign: -3 gives "3".
  fields.detail = -3;
  EXPECT_EQ(ExpandResultText("%12 %13", fields), "0 3");
  // With no record, every record placeholder expands to nothing.
  fields.record = nullptr;
  EXPECT_EQ(ExpandResultText("[%01][%03]", fields), "[][]");
  // The escape byte becomes a space while CR LF is kept. The result is cut to 255 characters: 9
  // leading characters plus 246 of the 300 'z's.
  const std::string hostile = "a\x1b[2Jb\r\nc" + std::string(300, 'z');
  fields.server_text = hostile;
  EXPECT_EQ(ExpandResultText("%20", fields), "a [2Jb\r\nc" + std::string(246, 'z'));
}

// BuildResultMessage removes the leading severity digit only when one is there: "Sem gravidade
// %12." has none and is kept whole.
TEST(MessageTable, BuildDropsTheSeverityDigit) {
  const std::vector<MessageTableRow> rows = {{"61", "-1", "-1", "3Senha de %01 não confere."},
                                             {"-1", "-1", "-1", "Sem gravidade %12."}};
  ControlRecord record;
  record.fill(' ');
  PutText(record, kRecUser, "VELTR     GESTOR");
  ResultFields fields;
  fields.record = &record;
  fields.status = 61;
  EXPECT_EQ(BuildResultMessage(Rows(rows), fields), "Senha de VELTR.GESTOR não confere.");
  fields.status = 5;
  EXPECT_EQ(BuildResultMessage(Rows(rows), fields), "Sem gravidade 5.");
  // With no reader, the fallback text is expanded with the same fields: status 5, detail 0 and
  // operation 00.
  EXPECT_EQ(BuildResultMessage({}, fields), std::string("Erro 5/0 na rotina 00 n\xE3o previsto."));
  EXPECT_EQ(MessageSeverity("2aviso"), 2);
  // A leading 4 is not accepted as a severity, so the result is -1.
  EXPECT_EQ(MessageSeverity("4x"), -1);
}

}  // namespace
