// The control record: template, session fields and the answer check.
#include "protocol/control_record.h"

#include <gtest/gtest.h>

#include "protocol/opening.h"

namespace {

// Builds a record from the template, then adds the session fields. The key bytes run 0xA0, 0xA1
// and so on, so the place of each byte can be checked.
ControlRecord Prepared() {
  ControlRecord record;
  FillControlTemplate(record, {"3.1.07", "TERVOSK", ProgramVersionDigits("1.0.1.0"), "000010001 OPER1"});
  SessionKey key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(0xA0 + i);
  PutSessionFields(record, key, "SENHA12 ", "");
  return record;
}

TEST(ControlRecord, TemplateAndSessionFields) {
  ControlRecord record = Prepared();
  std::string_view text(record.data(), record.size());
  EXPECT_EQ(text.substr(0, 18), " 3107 TERVOSK 1010");
  EXPECT_EQ(text.substr(26, 10), "0000000000");
  EXPECT_EQ(text.substr(36, 20), "000010001 OPER1     ");
  EXPECT_EQ(text.substr(80, 16), "0000000000000000");
  EXPECT_EQ(text.substr(104, 8), "SENHA12 ");
  // Key bytes 0 to 7 sit at 96 to 103, the password at 104 to 111, and key bytes 8 to 23 at 112 to
  // 127, so byte 112 holds 0xA8.
  EXPECT_EQ(static_cast<unsigned char>(record[96]), 0xA0);
  EXPECT_EQ(static_cast<unsigned char>(record[112]), 0xA8);
  EXPECT_EQ(SessionKeyOf(record)[23], 0xA0 + 23);
  // The second half from the same template, then its own fields.
  EXPECT_EQ(text.substr(128, 6), " 3107 ");
  EXPECT_EQ(text.substr(134, 12), "000000000000");
  EXPECT_EQ(text.substr(164, 20), "000010001 OPER1     ");
  EXPECT_EQ(text.substr(208, 8), "00000000");
  EXPECT_EQ(text.substr(216, 24), "#0020000        00000000");
  EXPECT_EQ(text.substr(240, 16), "0000000000000000");

  // A second call, given the key read back from the record, fills the new-password field.
  PutSessionFields(record, SessionKeyOf(record), "SENHA12 ", "NOVA1234");
  EXPECT_EQ(FieldOf(record, kRecNewPassword), "NOVA1234");
}

TEST(ControlRecord, DigitsAndVersions) {
  ControlRecord record = Prepared();
  // PutDigits pads the number with zeros to the field's width.
  PutDigits(record, kRecChunkSize, 8192);
  EXPECT_EQ(FieldOf(record, kRecChunkSize), "00008192");
  EXPECT_EQ(DigitsOf(record, kRecChunkSize), 8192);
  PutDigits(record, kRecVolume, 123456);
  // A number wider than its field keeps its last digits: 123456 in four places gives "3456".
  EXPECT_EQ(FieldOf(record, kRecVolume), "3456");
  // A field that is not all digits, such as the user text, gives -1.
  EXPECT_EQ(DigitsOf(record, kRecUser), -1);
  std::array<char, 5> out{};
  // The parts are joined without dots and cut to the 5-byte output: "102030" becomes "10203".
  EXPECT_EQ(ConfigurationVersionField("10.20.30", out), "10203");
  // A short version is padded with zeros: "2.1" gives "2100".
  EXPECT_EQ(std::string_view(ProgramVersionDigits("2.1").data(), 4), "2100");
}

TEST(ControlRecord, AnswerMustGiveBackTheCheckedBytes) {
  const ControlRecord sent = Prepared();
  struct Case {
    int operation;
    std::size_t changed;
    bool matches;
  };
  // The checked range depends on the operation. For 62, a change at byte 18 or 55 is caught while
  // one at 17 or 56 is not. For 1, byte 95 is checked and byte 96 is not. For 61, byte 18 is
  // checked.
  for (const Case& c : {Case{62, 17, true}, Case{62, 18, false}, Case{62, 55, false}, Case{62, 56, true},
                        Case{1, 95, false}, Case{1, 96, true}, Case{61, 18, false}}) {
    ControlRecord answer = sent;
    answer[c.changed] = 'x';
    EXPECT_EQ(AnswerMatches(sent, answer, c.operation, true), c.matches) << c.operation << " at " << c.changed;
  }
  // Operation 61 with a blank version compares program name and version.
  ControlRecord blank = sent;
  // With the version field blanked, operation 61 ignores a change at byte 20 when the last
  // argument is true and catches it when false. A change at byte 10 is caught either way.
  PutText(blank, kRecVersion, "");
  ControlRecord answer = blank;
  answer[20] = 'x';
  EXPECT_TRUE(AnswerMatches(blank, answer, 61, true));
  EXPECT_FALSE(AnswerMatches(blank, answer, 61, false));
  answer = blank;
  answer[10] = 'x';
  EXPECT_FALSE(AnswerMatches(blank, answer, 61, true));
}

}  // namespace
