// Routines O and Z run by the built tervosk: exit codes, the final message
// on the console and in the log, the help after an invalid call, and the
// overwrite question answered through standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/console/tervosk_process.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kAbcHash = "A9993E364706816ABA3E25717850C26C9CD0D89D";

TEST(TervoskRoutineO, HashWrittenCheckedAndInvalidCall) {
  TervoskSandbox sandbox;
  sandbox.WriteFile("abc.txt", "abc");
  ProcessResult made = sandbox.Run({"O", "-H", "abc.txt", "abc.sha"});
  EXPECT_EQ(made.exit_code, 0);
  EXPECT_TRUE(Contains(made.out, "Gravado o Hash calculado de abc.txt em abc.sha.\n")) << made.out;
  EXPECT_EQ(sandbox.ReadFile("abc.sha"), kAbcHash);

  ProcessResult checked = sandbox.Run({"O", "-C", "abc.txt", "abc.sha"});
  EXPECT_EQ(checked.exit_code, 0);
  EXPECT_TRUE(Contains(checked.out, "Conferido OK o Hash SHA1 de abc.txt.\n")) << checked.out;

  ProcessResult invalid = sandbox.Run({"O", "-H", "abc.txt"});
  EXPECT_EQ(invalid.exit_code, 5);
  EXPECT_TRUE(Contains(invalid.out, "-> TERVOSK H rt")) << invalid.out;
}

TEST(TervoskRoutineO, TextLoggedAndTimeShownWithoutLoggingTheRun) {
  TervoskSandbox sandbox;
  ProcessResult logged = sandbox.Run({"O", "-TFim do lote", "-F0"});
  EXPECT_EQ(logged.exit_code, 0);
  EXPECT_TRUE(Contains(logged.out, "Atualizado o log " + sandbox.Path("TERVOSK.LOG") + ".")) << logged.out;
  std::string log = sandbox.ReadFile("TERVOSK.LOG");
  ASSERT_EQ(log.size(), 21u) << log;  // "hh:mm:ss Fim do lote\n" and nothing else
  EXPECT_EQ(log[2], ':');
  EXPECT_EQ(log.substr(8), " Fim do lote\n");

  TervoskSandbox shown;
  ProcessResult time = shown.Run({"O", "-F1"});
  EXPECT_EQ(time.exit_code, 0);
  EXPECT_TRUE(Contains(time.out, "Horário UTC = ")) << time.out;
  EXPECT_FALSE(shown.Exists("TERVOSK.LOG"));
}

TEST(TervoskRoutineZ, ZipAndTheOverwriteQuestion) {
  TervoskSandbox sandbox;
  sandbox.WriteFile("abc.txt", "abc");
  std::string archive = sandbox.Path("dados.zip");
  ProcessResult made = sandbox.Run({"Z", "dados", "abc.txt"});
  EXPECT_EQ(made.exit_code, 0);
  EXPECT_TRUE(Contains(made.out, "Zipado arquivo abc.txt em " + archive + ".\n")) << made.out;
  EXPECT_EQ(RunProcess("/usr/bin/unzip", {"-t", "-q", archive}, sandbox.directory()).exit_code, 0);

  sandbox.WriteFile("abc.txt", "abcd");
  const std::string question = "Arquivo " + archive + " já existente. Grava em cima [SN]? ";
  struct Answer {
    const char* input;
    int exit_code;
    const char* content;  // of the archive's entry afterwards
  };
  const Answer answers[] = {{"", 1, "abc"}, {"N\n", 1, "abc"}, {"x\n", 1, "abc"}, {"s\n", 0, "abcd"}};
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.input);
    ProcessResult run = sandbox.Run({"Z", "dados", "abc.txt"}, answer.input);
    EXPECT_EQ(run.exit_code, answer.exit_code);
    EXPECT_TRUE(Contains(run.out, question)) << run.out;
    if (answer.exit_code == 1) {
      EXPECT_TRUE(Contains(run.out, "Nada Feito.\n")) << run.out;
    }
    EXPECT_EQ(RunProcess("/usr/bin/unzip", {"-p", archive, "abc.txt"}, sandbox.directory()).out, answer.content);
  }
}

TEST(TervoskRoutineZ, ListUnzipAndExclusiveOptions) {
  TervoskSandbox sandbox;
  sandbox.WriteFile("abc.txt", "abc");
  ASSERT_EQ(sandbox.Run({"Z", "dados", "abc.txt"}).exit_code, 0);
  std::string archive = sandbox.Path("dados.zip");

  ProcessResult both = sandbox.Run({"Z", "dados", "-U", "-E"});
  EXPECT_EQ(both.exit_code, 3);
  EXPECT_TRUE(Contains(both.out, "Mais de uma opção especificada.")) << both.out;

  // A list file that exists is replaced only when the operator says so.
  ASSERT_EQ(sandbox.Run({"Z", "dados", "-R", "lista.txt"}).exit_code, 0);
  EXPECT_EQ(sandbox.Run({"Z", "dados", "-R", "lista.txt"}).exit_code, 1);
  ProcessResult listed = sandbox.Run({"Z", "dados", "-R", "lista.txt"}, "S\n");
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_TRUE(Contains(listed.out, "1 Arquivo Relacionado de " + archive + ".")) << listed.out;
  EXPECT_EQ(sandbox.ReadFile("lista.txt"), "abc.txt\n");

  // Without a target folder the entries go into the current directory.
  std::filesystem::remove(sandbox.Path("abc.txt"));
  ProcessResult extracted = sandbox.Run({"Z", "dados", "-E"});
  EXPECT_EQ(extracted.exit_code, 0);
  EXPECT_TRUE(Contains(extracted.out, "1 Arquivo Recuperado de " + archive + ".")) << extracted.out;
  EXPECT_EQ(sandbox.ReadFile("abc.txt"), "abc");
}

}  // namespace
