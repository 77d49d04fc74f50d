// The logon step's checks of a typed user and of a password's length.
#include <gtest/gtest.h>

#include "console/engine/logon.h"

namespace {

// Separators '.' and '/' both pass, and lower case is accepted. Of the parts shown, only
// five-character and nine-character ones pass, and a hyphen, a space or an empty user fails.
TEST(LogonRules, UnitPartOfTheUser) {
  struct Case {
    const char* user;
    bool valid;
  };
  for (const Case& c : {Case{"123456789.OPER", true}, Case{"12345678A.OPER", true}, Case{"1A2B3C4D5/OPER", true},
                        Case{"ABCDE.OPER", true}, Case{"abcde.oper", true}, Case{"12345678.OPER", false},
                        Case{"1234567890.OPER", false}, Case{"ABCD.OPER", false}, Case{"ABCDEF.OPER", false},
                        Case{"A2345.OPER", false}, Case{"A23456789.OPER", false}, Case{"12345-789.OPER", false},
                        Case{"AB DE.OPER", false}, Case{"", false}}) {
    EXPECT_EQ(UnitPartValid(c.user), c.valid) << c.user;
  }
}

// Only lengths 6 to 8 pass: 5, 9 and the empty password fail.
TEST(LogonRules, PasswordLength) {
  for (const char* password : {"12345", "123456789", ""}) EXPECT_FALSE(PasswordLengthValid(password)) << password;
  for (const char* password : {"123456", "1234567", "12345678"}) EXPECT_TRUE(PasswordLengthValid(password)) << password;
}

}  // namespace
