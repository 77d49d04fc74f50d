// The built tervosk run as a process: exit codes, help screens, the final
// message on the console, in the log and in the result file, the argument
// file and the prompt.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1252_literal.h"
#include "platform/code_page.h"
#include "tests/console/tervosk_process.h"

namespace {

// The file is read in binary so the screen's CP1252 bytes and line ends stay exactly as stored.
std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(VELTRANE_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// A help screen as the terminal shows it.
std::string ScreenOnTerminal(const std::string& fixture) { return Cp1252ToUtf8(Fixture(fixture)); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Matches text against form, where "9" stands for any digit.
bool MatchesForm(std::string_view text, std::string_view form) {
  // Lengths must match first, so a form also fixes how many digits are allowed.
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i)
    if (form[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
  return true;
}

// ">> Processado em 0.004 segundo." on a line of its own.
bool HasTimingLine(const std::string& out) {
  // The search includes the preceding newline, so the timing line is found only when it starts a
  // line after some other output.
  std::size_t at = out.find("\n>> Processado em ");
  if (at == std::string::npos) return false;
  // If no newline follows, end is npos, and the length passed to substr runs to the end of the
  // output.
  std::size_t end = out.find('\n', at + 1);
  std::string_view line = std::string_view(out).substr(at + 1, end - at - 1);
  std::size_t point = line.find('.');
  // 17 is the length of ">> Processado em ". In ">> Processado em 0.004 segundo.", seconds is "0"
  // and the rest from the point is ".004 segundo.".
  std::string_view seconds = line.substr(17, point - 17);
  // The whole seconds must be at least one digit. The fraction must be exactly three digits
  // followed by the singular or plural word.
  return !seconds.empty() && MatchesForm(seconds, std::string(seconds.size(), '9')) &&
         (MatchesForm(line.substr(point), ".999 segundo.") || MatchesForm(line.substr(point), ".999 segundos."));
}
// Routine E without an earlier logon ends with code 3 and this message.
const std::string kRoutineE = "Identificação (logon) do usuário não efetuada ou desconsiderada.";
// The log holds the message as CP1252 bytes, while the console shows it as UTF-8, so the two need
// separate expected strings.
const std::string kRoutineEInLog = std::string("Identificação (logon) do usuário não efetuada ou desconsiderada."_cp);

TEST(TervoskRun, HelpScreensAndTheirExitCodes) {
  // "H" plus twenty "a" makes 21 arguments. That is refused with code 5 and the H screen, even
  // though the call starts as a help request.
  std::vector<std::string> twenty_one(21, "a");
  twenty_one[0] = "H";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exit_code;
    const char* screen;
  };
  // Successful help runs (code 0) end with the timing line, and refused calls (code 5) do not. No
  // help run writes TERVOSK.LOG.
  const Case cases[] = {
      {"help on routine E", {"H", "E"}, 0, "console_help_E.txt"},
      {"help on routine e", {"H", "e"}, 0, "console_help_E.txt"},
      {"help alone", {"H"}, 0, "console_help_at.txt"},
      {"help on a letter that is no routine", {"H", "X"}, 0, "console_help_at.txt"},
      {"help on help", {"H", "H"}, 0, "console_help_at.txt"},
      {"X as routine", {"X"}, 5, "console_help_H.txt"},
      {"21 arguments", twenty_one, 5, "console_help_H.txt"},
      {"option twice", {"E", "-D1", "-D2"}, 5, "console_help_H.txt"},
      {"third positional argument", {"E", "a", "b", "c"}, 5, "console_help_H.txt"},
      {"no routine letter", {"-S", "-D1"}, 5, "console_help_H.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TervoskSandbox sandbox;
    ProcessResult run = sandbox.Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(Contains(run.out, "TERVOSK - Versão ")) << run.out;
    EXPECT_TRUE(Contains(run.out, ScreenOnTerminal(c.screen))) << run.out;
    EXPECT_EQ(HasTimingLine(run.out), c.exit_code == 0) << run.out;
    EXPECT_FALSE(sandbox.Exists("TERVOSK.LOG"));
  }
}

TEST(TervoskRun, RoutineOutcomeIsShownAndLogged) {
  TervoskSandbox sandbox;
  // The lower-case routine letter is accepted. The run still ends with code 3 because no logon
  // came first.
  ProcessResult run = sandbox.Run({"e", "dados.txt", "-D4010"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(Contains(run.out, kRoutineE + "\n")) << run.out;
  EXPECT_FALSE(HasTimingLine(run.out));
  // The log line is a date and time in fixed form, where each '9' stands for any digit, followed
  // by the CP1252 message.
  EXPECT_TRUE(MatchesForm(sandbox.ReadFile("TERVOSK.LOG"), "99/99/9999 99:99:99 " + kRoutineEInLog + "\n"))
      << sandbox.ReadFile("TERVOSK.LOG");
  // TEMP exists after the run even though the routine failed.
  EXPECT_TRUE(std::filesystem::is_directory(sandbox.Path("TEMP")));
}

TEST(TervoskRun, MissingOrDamagedConfigurationIsFatal) {
  const std::string kLoadFailed = "Erro na carga do arquivo de Configuração.";
  // The three states are empty content, content too short, and nullptr, where the file stays
  // removed. Each one must end with code 4 and the load message.
  for (const char* content : std::initializer_list<const char*>{"", "too short", nullptr}) {
    SCOPED_TRACE(content ? content : "missing");
    TervoskSandbox sandbox;
    std::filesystem::remove(sandbox.Path("MARLUNE.CFC"));
    if (content) sandbox.WriteFile("MARLUNE.CFC", content);
    ProcessResult run = sandbox.Run({"E", "dados.txt", "-D4010"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(Contains(run.out, kLoadFailed + "\n")) << run.out;
  }
}

TEST(TervoskRun, QuietAndLogOptions) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool message_shown;
    const char* log_file;  // where the final message is logged; null: nowhere
  };
  // -Q hides the message but still logs it. -Z alone logs nowhere, and -Z with a name logs to that
  // file. A log path that cannot be written leaves no log, yet the message is still shown.
  const Case cases[] = {
      {"quiet", {"E", "-Q"}, false, "TERVOSK.LOG"},
      {"no log", {"E", "-Z"}, true, nullptr},
      {"log file named", {"E", "-Zoutro.log"}, true, "outro.log"},
      {"log file in a missing directory", {"E", "-Z/nonexistent/dir/x.log"}, true, nullptr},
      {"log file that is a directory", {"E", "-ZTEMP"}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TervoskSandbox sandbox;
    ProcessResult run = sandbox.Run(c.arguments);
    // Neither quiet mode nor any log choice changes the routine's own exit code.
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_TRUE(Contains(run.out, "TERVOSK - Versão ")) << run.out;
    EXPECT_EQ(Contains(run.out, kRoutineE), c.message_shown) << run.out;
    // The message must be in exactly the file the case names and in neither of the other two.
    for (const char* name : {"TERVOSK.LOG", "outro.log"})
      EXPECT_EQ(Contains(sandbox.ReadFile(name), kRoutineEInLog), c.log_file && std::string(c.log_file) == name)
          << name;
  }

  // Quiet also hides the help, but not the timing line.
  TervoskSandbox sandbox;
  // With -Q the help text disappears but the timing line of a successful run stays.
  ProcessResult run = sandbox.Run({"H", "E", "-Q"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(Contains(run.out, "-> Para o envio")) << run.out;
  EXPECT_TRUE(HasTimingLine(run.out)) << run.out;
}

TEST(TervoskRun, ResultFileOfOptionM) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exit_code;
    const char* result_file;
    std::string content;
  };
  // Without a name, -M writes to TEMP/AERVOSK.RES. A help call or an invalid call that has -M
  // still gets its message written there, with code 5.
  const Case cases[] = {
      {"default result file", {"E", "-M"}, 3, "TEMP/AERVOSK.RES", kRoutineEInLog + "\n"},
      {"named result file", {"E", "-Mres.txt"}, 3, "res.txt", kRoutineEInLog + "\n"},
      {"help with -M", {"H", "-M"}, 5, "TEMP/AERVOSK.RES", std::string("Opção M não deve ser usada para ajuda.\n"_cp)},
      {"invalid call with -M",
       {"E", "-M", "-D1", "-D1"},
       5,
       "TEMP/AERVOSK.RES",
       std::string("Argumentos passados inválidos ou incompletos.\n"_cp)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TervoskSandbox sandbox;
    // res.txt starts with other content so the check proves the result file is replaced, not
    // appended to.
    sandbox.WriteFile("res.txt", "old content that is replaced\n");
    ProcessResult run = sandbox.Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(sandbox.ReadFile(c.result_file), c.content);
    // The message written to the result file must not also reach the console. The CP1252 content
    // is converted to UTF-8 to look for it there.
    EXPECT_FALSE(Contains(run.out, Cp1252ToUtf8(c.content))) << run.out;
    EXPECT_FALSE(Contains(run.out, "->")) << run.out;
  }
}

// A log or result file that cannot be written is noted on the error output;
// the message is not lost and the run ends with its own code.
TEST(TervoskRun, UnwritableLogAndResultFile) {
  TervoskSandbox sandbox;
  // A directory under the log's name makes the log impossible to write as a file.
  std::filesystem::create_directory(sandbox.Path("TERVOSK.LOG"));
  ProcessResult run = sandbox.Run({"E", "-M/nonexistent/r.txt"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(Contains(run.out, kRoutineE)) << run.out;
  EXPECT_TRUE(Contains(run.err, "na gravação do arquivo " + sandbox.Path("TERVOSK.LOG"))) << run.err;
  EXPECT_TRUE(Contains(run.err, "na gravação do arquivo /nonexistent/r.txt")) << run.err;
}

TEST(TervoskRun, ArgumentFile) {
  // 511 characters: the longest line of an argument file.
  const std::string kLongestLine = "E -O" + std::string(252, 'o') + " -A" + std::string(252, 'a');
  struct Case {
    const char* what;
    std::string content;  // null-free; "<none>" for a missing file
    int exit_code;
    std::string shown;
  };
  const Case cases[] = {
      {"call as typed", "E dados.txt -D4010\r\n", 3, kRoutineE},
      {"help call", "H E", 0, "-> Para o envio de arquivo ao Veltrane:"},
      {"missing file", "<none>", 5, "Erro de leitura no arquivo ARGS.TXT."},
      {"empty file", "\r\n", 5, "Erro imprevisto."},
      {"longest line", kLongestLine + "\n", 3, kRoutineE},
      {"line too long", kLongestLine + "x", 5, "Erro de leitura no arquivo ARGS.TXT."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TervoskSandbox sandbox;
    if (c.content != "<none>") sandbox.WriteFile("args.txt", c.content);
    ProcessResult run = sandbox.Run({"args.txt"});
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(Contains(run.out, c.shown + "\n")) << run.out;
    // A refused or unreadable call never leads to a log file.
    if (c.exit_code == 5) {
      EXPECT_FALSE(sandbox.Exists("TERVOSK.LOG"));
    }
  }

  // The argument file of a logon holds a password: it is deleted.
  TervoskSandbox sandbox;
  // The logon fails with code 3, yet its argument file is still removed.
  sandbox.WriteFile("logon.txt", "L -Uop -Ssenha");
  EXPECT_EQ(sandbox.Run({"logon.txt"}).exit_code, 3);
  EXPECT_FALSE(sandbox.Exists("logon.txt"));
}

TEST(TervoskRun, PromptFromStandardInput) {
  struct Case {
    const char* what;
    std::string typed;
    int exit_code;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"help call typed", "H E\n", 0, {"-> Para o envio de arquivo ao Veltrane:", "\nTecle algo para encerrar."}},
      {"nothing typed", "", 5, {ScreenOnTerminal("console_help_H.txt"), "\nTecle algo para encerrar."}},
      {"routine letter alone", "E\n", 3, {kRoutineE}},
      {"-X shows the code", "E -X\n", 3, {"Retorno = 3. Tecle algo para encerrar."}},
      {"21 arguments typed", "H a b c d e f g h i j k l m n o p q r s t\n", 5, {"-> Para melhores"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TervoskSandbox sandbox;
    // No arguments are given and the typed text goes to standard input, so the program prompts and
    // reads its call from there.
    ProcessResult run = sandbox.Run({}, c.typed);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Every case shows the prompt, even when nothing is typed.
    EXPECT_TRUE(Contains(run.out, "Informe parâmetros: ")) << run.out;
    for (const std::string& text : c.shown) EXPECT_TRUE(Contains(run.out, text)) << text << "\n" << run.out;
  }
}

}  // namespace
