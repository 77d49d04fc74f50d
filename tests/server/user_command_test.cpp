// The user administration command, run as a sequence of calls on one
// database, each with the exit code it must give and what it leaves.
#include <cstdio>

#include "server/user_command.h"
#include "server_fixture.h"

namespace {

// The arguments before the --db pair is appended, and the exit code RunUserCommand must return for
// them.
struct Step {
  std::vector<std::string_view> args;
  int code;
};

// The steps share one database file and run in order, so each later step sees what the earlier
// ones left. The second add names the first user in lower case with a slash and must be refused.
// The steps that must give a usage error must leave the stored values untouched, which the checks
// after the loop confirm.
TEST_F(ServerTest, UserCommandsChangeTheDatabaseTheServerReads) {
  const std::string db = (dir_ / "admin.db").string();
  const std::vector<Step> steps = {
      {{"add", "98765432A.ANA", "abc123", "--flags", "6", "--expiry", "20301231", "--transactions", "golm300  golm310"},
       kUserCommandDone},
      {{"add", "98765432a/ana", "xyz789"}, kUserCommandRefused},
      {{"add", "VELTR.PUBLICO", "PUB12345"}, kUserCommandDone},
      {{"add", "1234.X", "abc123"}, kUserCommandUsage},        // unit of 4
      {{"add", "ABCD1.X", "abc123"}, kUserCommandUsage},       // letters and a digit
      {{"add", "A2345678B.X", "abc123"}, kUserCommandUsage},   // a code begins with a digit
      {{"add", "ABCDE", "abc123"}, kUserCommandUsage},         // no operator
      {{"add", "ABCDE.X", "abc12"}, kUserCommandUsage},        // 5 characters
      {{"add", "ABCDE.X", "abc12 3"}, kUserCommandUsage},      // a blank
      {{"add", "ABCDE.X", "abc123456"}, kUserCommandUsage},    // 9 characters
      {{"flags", "98765432A.ANA", "123456789"}, kUserCommandUsage},
      {{"flags", "VELTR.PUBLICO", "4"}, kUserCommandDone},
      {{"expiry", "98765432A.ANA", "20301332"}, kUserCommandUsage},
      {{"expiry", "VELTR.PUBLICO", "20250115"}, kUserCommandDone},
      {{"expiry", "ZZZZZ.X", "never"}, kUserCommandRefused},
      {{"passwd", "98765432A.ANA", "nova123"}, kUserCommandDone},
      {{"passwd", "ZZZZZ.X", "nova123"}, kUserCommandRefused},
      {{"transactions", "VELTR.PUBLICO", "quel310"}, kUserCommandDone},
      {{"flags", "VELTR.PUBLICO", "4", "--flags", "5"}, kUserCommandUsage},
      {{"remove", "VELTR.PUBLICO", "x"}, kUserCommandUsage},
      {{"add", "ABCDE.X"}, kUserCommandUsage},
      {{}, kUserCommandUsage},
  };
  // Output and error text go to /dev/null; only the exit codes and the final database contents are
  // checked.
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  for (const Step& step : steps) {
    // --db is appended only to a non-empty call, so the last step checks a call with no arguments
    // at all.
    std::vector<std::string_view> args = step.args;
    if (!args.empty()) {
      args.push_back("--db");
      args.push_back(db);
    }
    // On a mismatch, the verb and the user are printed to show which step failed.
    EXPECT_EQ(RunUserCommand(args, stdin, sink, sink), step.code) << (args.empty() ? "" : args[0]) << " "
                                                           << (args.size() > 1 ? args[1] : "");
  }
  std::fclose(sink);

  std::string error;
  const auto store = Store::Open(db, error);
  ASSERT_TRUE(store) << error;
  // Users are looked up by a 20-character key: unit and operator each padded with blanks to 10.
  // For example, "98765432A" plus 1 blank, then "ANA" plus 7 blanks.
  const auto user = store->FindUser("98765432A ANA       ");
  ASSERT_TRUE(user);
  // Still 6 from the add, because the "flags 123456789" step was a usage error.
  EXPECT_EQ(user->flags, 6);
  EXPECT_EQ(user->expiry, "20301231");
  // The stored list is upper case, with the double blank between the codes reduced to one.
  EXPECT_EQ(user->transactions, "GOLM300 GOLM310");
  EXPECT_TRUE(PasswordMatches("nova123", user->password_hash));
  // passwd replaced the hash, so the password given at the add no longer matches.
  EXPECT_FALSE(PasswordMatches("abc123", user->password_hash));
  const auto publico = store->FindUser("VELTR     PUBLICO   ");
  ASSERT_TRUE(publico);
  // 4 from the flags step; the later call with a second --flags 5 was a usage error and changed
  // nothing.
  EXPECT_EQ(publico->flags, 4);
  EXPECT_EQ(publico->expiry, "20250115");
  EXPECT_EQ(publico->transactions, "QUEL310");
}

// A "-" password is read as one line from the input stream. The first case adds the user and the
// rest run passwd on it. The cases after the second must all fail, so nova123 is what remains.
TEST_F(ServerTest, UserCommandReadsADashPasswordFromInput) {
  const std::string db = (dir_ / "admin.db").string();
  struct Case {
    std::string input;
    int code;
  } cases[] = {
      {"abc123\n", kUserCommandDone},
      {"nova123\r\n", kUserCommandDone},  // typed with a line end of either kind
      {"", kUserCommandUsage},             // no line at all
      {"abc12\n", kUserCommandUsage},      // the password rules still hold
      {std::string(100, 'x') + "\n", kUserCommandUsage},
  };
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  // verbs[i] goes with cases[i]; only the first call creates the user.
  const std::string_view verbs[] = {"add", "passwd", "passwd", "passwd", "passwd"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string input = cases[i].input;
    std::FILE* in = fmemopen(input.data(), input.size(), "r");
    // An empty case reads /dev/null instead of a zero-length memory stream, giving end of file on
    // the first read.
    if (input.empty()) in = std::fopen("/dev/null", "r");
    ASSERT_NE(in, nullptr);
    const std::vector<std::string_view> args = {verbs[i], "98765432A.ANA", "-", "--db", db};
    EXPECT_EQ(RunUserCommand(args, in, sink, sink), cases[i].code) << i;
    std::fclose(in);
  }
  std::fclose(sink);
  std::string error;
  const auto store = Store::Open(db, error);
  ASSERT_TRUE(store) << error;
  const auto user = store->FindUser("98765432A ANA       ");
  ASSERT_TRUE(user);
  // The password from the second case survives the three usage errors after it.
  EXPECT_TRUE(PasswordMatches("nova123", user->password_hash));
}

}  // namespace
