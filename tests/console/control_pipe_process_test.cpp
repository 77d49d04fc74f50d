// tervosk driven over its control link by the controller tool: the request
// for arguments, the final message, refusals and a controller that goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console/tervosk_process.h"

namespace {

// This is true when part occurs anywhere in text, including when part is empty.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The controller prints this once its pipe is joined. Only the full session case lists it among
// the expected lines.
const std::string kConnected = "Conexão ao pipe LINK bem sucedida\n";
// Routine E without an earlier logon ends with code 3 and this message.
const std::string kRoutineE = "Identificação (logon) do usuário não efetuada ou desconsiderada.";

// In each case the controller tool serves the link, starts tervosk on it and relays the routine's
// arguments. The case then checks the controller's exit code and the lines that must appear in its
// output.
TEST(TervoskControlLink, SessionsWithTheController) {
  struct Case {
    const char* what;
    std::vector<std::string> controller_options;
    std::string arguments;
    int exit_code;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"session", {}, "E dados.txt -D4010", 3, {kConnected, "0 \n", "3 " + kRoutineE + "\n"}},
      {"no help over the link", {}, "H E", 5, {"0 \n", "3 Erro imprevisto.\n"}},
      {"request refused", {"--refuse", "1=7"}, "E", 5, {"0 \n", "Erro imprevisto.\n"}},
      {"controller gone after the request", {"--vanish-after", "1"}, "E", 5, {"Erro na leitura de mensagem.\n"}},
      {"final message refused", {"--refuse", "2=9"}, "E", 3, {"3 " + kRoutineE + "\n"}},
      {"controller gone after the final message",
       {"--vanish-after", "2"},
       "E",
       3,
       {"3 " + kRoutineE + "\n", "Erro na leitura de mensagem.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh sandbox, so nothing a previous session left on disk can affect the
    // next one.
    TervoskSandbox sandbox;
    std::vector<std::string> arguments = {"--timeout", "5"};
    arguments.insert(arguments.end(), c.controller_options.begin(), c.controller_options.end());
    // The argument order is: timeout, the controller's options, the link name, all routine
    // arguments as one string, then "--" and the program with -W naming the same link.
    arguments.insert(arguments.end(), {"LINK", c.arguments, "--", sandbox.Path("tervosk"), "-WLINK"});
    ProcessResult run = RunProcess(BuiltProgram("tools/tervoskctl"), arguments, sandbox.directory());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    // Every expected text must be present somewhere in the output, but their order is not checked.
    for (const std::string& text : c.shown) EXPECT_TRUE(Contains(run.out, text)) << text << "\n" << run.out;
    // No case, not even the help request, may show help lines ("->") or the run-time line.
    EXPECT_FALSE(Contains(run.out, "->")) << run.out;
    EXPECT_FALSE(Contains(run.out, ">> Processado")) << run.out;
  }
}

TEST(TervoskControlLink, LinkThatCannotBeReached) {
  TervoskSandbox sandbox;
  // The pipe name shows up upper-cased in the message. The 200-character name yields a different
  // error number, so only the start of that message is matched.
  ProcessResult run = sandbox.Run({"-Wnobody"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_TRUE(Contains(run.out, "Erro 2 na conexão ao Named Pipe NOBODY.\n")) << run.out;

  run = sandbox.Run({"-W" + std::string(200, 'n')});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_TRUE(Contains(run.out, "Erro 36 na conexão ao Named Pipe NNN")) << run.out;
}

}  // namespace
