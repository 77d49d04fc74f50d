// The logon step: the checks of a typed user and of a password's length,
// and what a logon from the credentials file settles for the run.
#include "console/engine/logon.h"

#include <gtest/gtest.h>

#include <bit>

#include "common/file_key.h"
#include "common/hex.h"
#include "common/my_sock.h"
#include "console/run_state.h"
#include "tests/console/tervosk_process.h"

namespace {

// Five-character and nine-character unit parts can pass, with '.' or '/' before the operator;
// other lengths, hyphens, spaces and the empty user fail.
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

// Length bounds: 6, 7 and 8 characters pass, while 5, 9 and empty fail.
TEST(LogonRules, PasswordLength) {
  for (const char* password : {"12345", "123456789", ""}) EXPECT_FALSE(PasswordLengthValid(password)) << password;
  for (const char* password : {"123456", "1234567", "12345678"}) EXPECT_TRUE(PasswordLengthValid(password)) << password;
}

class LogonFromCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    // Quiet and without a log, so a failed logon reports only through message_text.
    state_.run_flags = kRunQuiet | kRunNoLog;
    state_.program_version = "1.0.1.0";
    state_.files.configuration = directory_.Path("MARLUNE.CFG");
    HexDecode(state_.file_key, kFileKeyHex);
    // [TabUni] lines give unit, flags and codes; DOPRA names neither.
    state_.configuration.text =
        "[Main]\r\nVercfg=1\r\n[TabUni]\r\nU=00001,1,40104016,****\r\nU=VELTR,32\r\nU=DOPRA\r\n[TabOpe]\r\n";
    state_.call.routine_letter = 'D';
    // The identity is this machine's address and version digits, so the credentials written match
    // what Logon checks.
    GetLocalHostAddress(&identity_.address, nullptr, 0);
    identity_.version_digits = ProgramVersionDigits(state_.program_version);
  }
  void LogOnAs(std::string_view user) {
    // Writes the record for the user with password SENHA12 next to the configuration, then logs on
    // in check mode; failures stop only this helper.
    CredentialsRecord record = MakeCredentials(identity_, user, "SENHA12");
    ASSERT_EQ(WriteCredentials(CredentialsPath(state_.files.configuration), state_.file_key, record), kCredentialsOk);
    ASSERT_TRUE(Logon(state_, kLogonModeCheck)) << state_.message_text;
  }

  ScratchDirectory directory_;
  RunState state_;
  CredentialsIdentity identity_;
};

TEST_F(LogonFromCredentials, UnitFlagsAndCodeList) {
  struct Case {
    const char* user;
    int flags;
    const char* codes;
  };
  // A unit with no flags in the table, or absent from it, gets flags 1 and no codes.
  for (const Case& c : {Case{"000010001 OPER1", 1, "40104016"}, Case{"VELTR     GESTOR", 32, "****"},
                        Case{"DOPRA     OPER", 1, ""}, Case{"999990001 OPER", 1, ""}}) {
    LogOnAs(c.user);
    EXPECT_EQ(state_.logon.unit_flags, c.flags) << c.user;
    EXPECT_EQ(state_.logon.unit_codes, c.codes) << c.user;
  }
  state_.call.routine_letter = 'E';
  state_.call.options['I' - 'A'] = {kOptionText, 5, "VELTR"};
  LogOnAs("000010001 OPER1");
  EXPECT_EQ(state_.logon.unit_codes, "****");  // the destination list
}

TEST_F(LogonFromCredentials, SessionKeyFreshOrFromTheRecovery) {
  LogOnAs("000010001 OPER1");
  // The password is padded with a space to 8 bytes, and the authorization is eight zero digits.
  EXPECT_EQ(std::string(state_.logon.password.data(), 8), "SENHA12 ");
  EXPECT_EQ(std::string(state_.logon.authorization.data(), 8), "00000000");
  // Each byte of a freshly made session key has odd parity.
  for (unsigned char byte : state_.logon.session_key) EXPECT_EQ(std::popcount(byte) % 2, 1);

  // With a recovery pending, Logon takes the session key from the recovery instead of making a new
  // one.
  state_.settings.recovery_pending = true;
  state_.settings.recovery_session_key.fill(0x5B);
  LogOnAs("000010001 OPER1");
  EXPECT_EQ(state_.logon.session_key, state_.settings.recovery_session_key);
}

}  // namespace
