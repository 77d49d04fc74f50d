/*
 * Runs CheckDocumentAccess over one fixed TabArq table, once per request built from a document
 * code, a file code, a destination mode, a unit's code list and the unit's flags. Each case checks
 * three things: the returned result, the transfer flags left in DocumentAccess, and the characters
 * written into the session record. The record starts filled with '#', so positions 0, 6 and 26
 * must still hold '#' afterwards. That shows the function writes only offsets 1-5 and 18-25 of the
 * record. The code stored in access.document must equal the code part of those written fields.
 */
#include "console/document_access.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace {

// Row order matters here. The five-character code 40101 comes before 4010, so finding 4010 must
// not settle for the earlier row whose code merely begins with it. The first row is also what a
// request with neither -D nor -A gets. The 4070 and 4080 rows carry fewer than six fields, and 401
// is a three-character code.
const Configuration kConfig{
    "[TabArq]\r\n"
    "A=40101,1,LONGCODE,NIHIL,Codigo de cinco caracteres,0\r\n"
    "A=4010,1,balmensa,CRT4010,Livre a todos,0\r\n"
    "A=4030,1,DEMZIP30,NIHIL,Ja compactado,1\r\n"
    "A=4040,128,CADRESTR,CRT4040,Restrito por lista,0\r\n"
    "A=4050,32,INFDEPEN,NIHIL,Restrito por lista,0\r\n"
    "A=4060,1,RESPOFIC,CRT4060,Protocolo de origem e CNPJ,12\r\n"
    "A=4070,4,ESTATIST,NIHIL,Conforme a unidade\r\n"
    "A=4080,1,CURTA,NIHIL\r\n"
    "A=401,1,TRES,NIHIL,Codigo curto,0\r\n"};

// record_fields holds 13 characters: the five at offsets 1-5, then the eight at 18-25. For
// example, "4010 BALMENSA" is the code padded to five with a blank, then the row's file code in
// upper case, even though the table stores "balmensa".
struct Case {
  const char* name;
  std::optional<std::string_view> document;
  std::optional<std::string_view> file;
  bool destination;
  const char* unit_codes;
  int unit_flags;
  int result;
  int transfer_flags;
  const char* record_fields;  // control record offsets 1-5 and 18-25
};

}  // namespace

TEST(CheckDocumentAccess, DecidesByDocumentFlagsUnitFlagsAndCodeLists) {
  const Case cases[] = {
      {"open document, not the longer code before it", "4010", std::nullopt, false, "", 1, 1, 0, "4010 BALMENSA"},
      {"-A without regard to case", "4010", "bal", false, "", 1, 1, 0, "4010 BALMENSA"},
      {"five-character code", "40101", std::nullopt, false, "", 1, 1, 0, "40101LONGCODE"},
      {"-A must begin the row's file code", "4010", "DEMZIP", false, "", 1, 0, 0, "4010 BALMENSA"},
      {"-A alone finds the document", std::nullopt, "demzip", false, "", 1, 1, 1, "4030 DEMZIP30"},
      {"neither -D nor -A: first row", std::nullopt, std::nullopt, false, "", 1, 1, 0, "40101LONGCODE"},
      {"extra flags become transfer flags", "4060", std::nullopt, false, "", 1, 1, 12, "4060 RESPOFIC"},
      {"unknown document", "9999", std::nullopt, false, "****", 1, 0, 0, "9999         "},
      {"code of three characters", "401", std::nullopt, false, "", 1, 0, 0, "401  TRES    "},
      {"-D longer than five characters", "401010", std::nullopt, false, "", 1, 0, 0, "40101LONGCODE"},
      {"row with four fields", "4080", std::nullopt, false, "", 1, 0, 0, "4080 CURTA   "},
      {"0x80: code in the unit's list", "4040", std::nullopt, false, "40104040", 0, 1, 0, "4040 CADRESTR"},
      {"0x80: list with wildcards", "4040", std::nullopt, false, "40*0", 0, 1, 0, "4040 CADRESTR"},
      {"0x80: all documents", "4040", std::nullopt, false, "****", 0, 1, 0, "4040 CADRESTR"},
      {"0x80: code missing from the list", "4040", std::nullopt, false, "40104050", 0xFF, 0, 0, "4040 CADRESTR"},
      {"0x80: list steps are 4 characters", "4040", std::nullopt, false, "0404040", 0, 0, 0, "4040 CADRESTR"},
      {"0x20: empty list", "4050", std::nullopt, false, "", 0x20, 0, 0, "4050 INFDEPEN"},
      {"0x04 shared with the unit", "4070", std::nullopt, false, "", 0x05, 1, 0, "4070 ESTATIST"},
      {"0x04 not shared", "4070", std::nullopt, false, "4070", 0x01, 0, 0, "4070 ESTATIST"},
      {"destination mode checks the list", "4010", std::nullopt, true, "4060", 1, 0, 4, "4010 BALMENSA"},
      {"destination mode with the code", "4060", std::nullopt, true, "4060", 0, 1, 12 | 4, "4060 RESPOFIC"},
  };
  for (const auto& c : cases) {
    // The aggregate follows DocumentRequest's member order: document, file, destination mode, unit
    // code list, unit flags.
    DocumentRequest request{c.document, c.file, c.destination, c.unit_codes, c.unit_flags};
    DocumentAccess access;
    std::array<char, kSessionRecordSize> record;
    record.fill('#');
    EXPECT_EQ(CheckDocumentAccess(kConfig, request, access, record), c.result) << c.name;
    EXPECT_EQ(access.transfer_flags, c.transfer_flags) << c.name;
    // This joins the two written spans so that a single comparison covers both of them.
    std::string fields = std::string(record.data() + 1, 5) + std::string(record.data() + 18, 8);
    EXPECT_EQ(fields, c.record_fields) << c.name;
    // The code is everything before the first blank. For "4010 BALMENSA" that is "4010". For
    // "40101LONGCODE" there is no blank, so find_first_of returns npos and substr keeps the whole
    // string, which the next line cuts to "40101".
    std::string code = fields.substr(0, fields.find_first_of(' '));
    // access.document is read as a null-terminated char array, so it must hold exactly the code
    // with nothing after it.
    EXPECT_EQ(std::string(access.document.data()), code.substr(0, 5)) << c.name;
    EXPECT_EQ(record[0], '#') << c.name;
    EXPECT_EQ(record[6], '#') << c.name;
    EXPECT_EQ(record[26], '#') << c.name;
  }
}
