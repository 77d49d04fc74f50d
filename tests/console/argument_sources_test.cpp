// The argument file of a logon holds a password: it is gone after the run,
// whether the line parsed or not, and no other call's file is touched.
#include <gtest/gtest.h>

#include <string>

#include "tests/console/tervosk_process.h"

namespace {

TEST(ArgumentFile, ALogonFileIsDeletedOnEveryPath) {
  std::string many = "L -Uop -Ssenha";
  for (int i = 0; i < 20; ++i) many += " x";
  struct Case {
    const char* what;
    std::string content;
    int exit_code;
    bool deleted;
  } cases[] = {
      {"logon", "L -Uop -Ssenha", 3, true},
      {"lower-case letter after the options", "-Uop -Ssenha l", 3, true},
      {"parse stops before the letter", "-Ssenha -Ssenha L -Uop", 5, true},
      {"too many arguments", many, 5, true},
      {"line too long", "L -Uop -Ssenha -O" + std::string(600, 'o'), 5, true},
      {"another routine keeps its file", "E dados.txt -D4010 -Jop -Ksenha", 3, false},
      {"L as a positional argument", "H L", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TervoskSandbox sandbox;
    sandbox.WriteFile("args.txt", c.content);
    EXPECT_EQ(sandbox.Run({"args.txt"}).exit_code, c.exit_code);
    EXPECT_EQ(sandbox.Exists("args.txt"), !c.deleted);
  }
}

}  // namespace
