// Routines O, Z and I run by the built tervosk: exit codes, the final
// message on the console and in the log, the help after an invalid call, the
// overwrite question answered through standard input, and routine I after a
// logon at the reference server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/cp1252_literal.h"
#include "platform/registry.h"
#include "tests/console/golmd_server.h"
#include "tests/console/tervosk_process.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The same SHA-1 of "abc" as in the in-process tests.
const std::string kAbcHash = "A9993E364706816ABA3E25717850C26C9CD0D89D";

// In the built program the exit codes are numbers: 0 for a finished routine, 5 for an invalid
// call, 3 for a refusal and 1 for a declined overwrite, as the tests below check.
TEST(TervoskRoutineO, HashWrittenCheckedAndInvalidCall) {
  TervoskSandbox sandbox;
  sandbox.WriteFile("abc.txt", "abc");
  ProcessResult made = sandbox.Run({"O", "-H", "abc.txt", "abc.sha"});
  EXPECT_EQ(made.exit_code, 0);
  // The message names the files as typed, relative, while the log path in the next test is shown
  // absolute.
  EXPECT_TRUE(Contains(made.out, "Gravado o Hash calculado de abc.txt em abc.sha.\n")) << made.out;
  EXPECT_EQ(sandbox.ReadFile("abc.sha"), kAbcHash);

  ProcessResult checked = sandbox.Run({"O", "-C", "abc.txt", "abc.sha"});
  EXPECT_EQ(checked.exit_code, 0);
  EXPECT_TRUE(Contains(checked.out, "Conferido OK o Hash SHA1 de abc.txt.\n")) << checked.out;

  ProcessResult invalid = sandbox.Run({"O", "-H", "abc.txt"});
  EXPECT_EQ(invalid.exit_code, 5);
  // After the invalid call the help is printed; a fragment of its text stands for all of it.
  EXPECT_TRUE(Contains(invalid.out, "-> TERVOSK H rt")) << invalid.out;
}

TEST(TervoskRoutineO, TextLoggedAndTimeShownWithoutLoggingTheRun) {
  TervoskSandbox sandbox;
  ProcessResult logged = sandbox.Run({"O", "-TFim do lote", "-F0"});
  EXPECT_EQ(logged.exit_code, 0);
  EXPECT_TRUE(Contains(logged.out, "Atualizado o log " + sandbox.Path("TERVOSK.LOG") + ".")) << logged.out;
  std::string log = sandbox.ReadFile("TERVOSK.LOG");
  // 8 for the time of form 0, 1 for the space, and 12 for "Fim do lote" with its line end.
  ASSERT_EQ(log.size(), 21u) << log;  // "hh:mm:ss Fim do lote\n" and nothing else
  EXPECT_EQ(log[2], ':');
  EXPECT_EQ(log.substr(8), " Fim do lote\n");

  TervoskSandbox shown;
  ProcessResult time = shown.Run({"O", "-F1"});
  EXPECT_EQ(time.exit_code, 0);
  EXPECT_TRUE(Contains(time.out, "Horário UTC = ")) << time.out;
  // Showing the time creates no log file at all.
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
  // Answers come through standard input: none, N and x decline with exit 1, and lower-case s
  // accepts; the accepting answer is last because after it the entry holds "abcd" and the earlier
  // expectations of "abc" would fail.
  const Answer answers[] = {{"", 1, "abc"}, {"N\n", 1, "abc"}, {"x\n", 1, "abc"}, {"s\n", 0, "abcd"}};
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.input);
    // Each run zips to the same archive name again, so the question is asked every time.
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
  // With no answer on standard input the existing list file is kept and the run ends with exit 1.
  EXPECT_EQ(sandbox.Run({"Z", "dados", "-R", "lista.txt"}).exit_code, 1);
  // Upper-case S is accepted here, as lower-case s was for the archive.
  ProcessResult listed = sandbox.Run({"Z", "dados", "-R", "lista.txt"}, "S\n");
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_TRUE(Contains(listed.out, "1 Arquivo Relacionado de " + archive + ".")) << listed.out;
  EXPECT_EQ(sandbox.ReadFile("lista.txt"), "abc.txt\n");

  // Without a target folder the entries go into the current directory.
  std::filesystem::remove(sandbox.Path("abc.txt"));
  // abc.txt was removed just before, so its return proves the extraction into the current
  // directory.
  ProcessResult extracted = sandbox.Run({"Z", "dados", "-E"});
  EXPECT_EQ(extracted.exit_code, 0);
  EXPECT_TRUE(Contains(extracted.out, "1 Arquivo Recuperado de " + archive + ".")) << extracted.out;
  EXPECT_EQ(sandbox.ReadFile("abc.txt"), "abc");
}

// The texts of the log's lines, without their time stamps.
std::string LogTexts(const std::string& log) {
  std::string texts;
  for (std::size_t at = 0, end; at < log.size() && (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    if (!texts.empty()) texts += '\n';
    if (end - at > 20) texts.append(log, at + 20, end - at - 20);
  }
  return texts;
}

TEST(TervoskRoutineI, AfterLogonTheLogStartsAfreshAndTheProgramIsRegistered) {
  ScratchDirectory server_directory;
  GolmdServer server(server_directory.directory());
  // The user and the server's configuration are set up first so that the logon below succeeds and
  // creates TERVOSK.LOG.
  ASSERT_EQ(server.User({"add", "000010001.OPER1", "SENHA12"}), 0);
  ASSERT_TRUE(server.Start(std::string(VELTRANE_TEST_DATA) + "/../../data/MARLUNE.CFG"));
  TervoskSandbox sandbox;
  // The INI points the program at the local server on the port it took.
  sandbox.WriteFile("MARLUNE.INI", "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(server.port()) + "\r\n");
  ASSERT_EQ(sandbox.Run({"L", "-U000010001.OPER1", "-SSENHA12"}).exit_code, 0);
  ASSERT_TRUE(sandbox.Exists("TERVOSK.LOG"));

  ProcessResult reset = sandbox.Run({"I", "-L"});
  EXPECT_EQ(reset.exit_code, 0) << reset.out;
  const std::string start = "Inicialização do log do TERVOSK - versão "_cp.data();
  std::string texts = LogTexts(sandbox.ReadFile("TERVOSK.LOG"));
  EXPECT_EQ(texts.rfind(start, 0), 0u) << texts;
  // -L starts the log afresh, so the logon's lines are gone and the start line is the only one.
  EXPECT_EQ(texts.find('\n'), std::string::npos) << texts;  // the only line

  // The installer made the key; -R with -V registers the configuration file.
  setenv("VELTRANE_REGISTRY_ROOT", sandbox.Path("registry").c_str(), 1);
  RegistryKey key;
  ASSERT_EQ(RegistryCreateKey("Software\\Veltrane\\TERVOSK", key), 0);
  ProcessResult registered = sandbox.Run({"I", "-V", "-R"});
  // The root is cleared right after the run so later tests do not see the sandbox registry; the
  // value is then read through the key opened while the root was set.
  unsetenv("VELTRANE_REGISTRY_ROOT");
  EXPECT_EQ(registered.exit_code, 0) << registered.out;
  EXPECT_TRUE(Contains(registered.out, "Registrado o programa TERVOSK.")) << registered.out;
  std::string programa;
  EXPECT_EQ(RegistryQueryString(key, "Programa", programa), 0);
  EXPECT_EQ(programa, sandbox.Path("MARLUNE.CFG"));
  texts = LogTexts(sandbox.ReadFile("TERVOSK.LOG"));
  const std::string install = "Instalação do log do TERVOSK - versão "_cp.data();
  // -V starts the log with the install line, and the registration line comes last.
  EXPECT_EQ(texts.rfind(install, 0), 0u) << texts;
  EXPECT_TRUE(texts.ends_with("\nRegistrado o programa TERVOSK.")) << texts;
}

}  // namespace
