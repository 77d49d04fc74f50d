// Routine I in-process: the log started afresh with -L or -V, and the
// registration of the configuration file under the program's registry key
// (a registry under a scratch root).
#include "console/routine_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/cp1252_literal.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "platform/registry.h"
#include "tests/console/routine_run.h"

namespace {

// A routine run whose registry lives in its scratch directory.
struct InstallRun : RoutineRun {
  explicit InstallRun(bool key_created) {
    setenv("VELTRANE_REGISTRY_ROOT", Path("registry").c_str(), 1);
    RegistryKey key;
    if (key_created) {
      EXPECT_EQ(RegistryCreateKey("Software\\Veltrane\\TERVOSK", key), 0);
    }
    scratch.WriteFile("TERVOSK.LOG", "01/01/2026 10:00:00 linha antiga\n");
  }
  ~InstallRun() { unsetenv("VELTRANE_REGISTRY_ROOT"); }

  // The registered configuration file; empty when none is.
  std::string Registered() const {
    RegistryKey key;
    std::string value;
    if (RegistryOpenKey("Software\\Veltrane\\TERVOSK", false, key) == 0) RegistryQueryString(key, "Programa", value);
    return value;
  }
};

TEST(RunInstall, LogResetAndRegistration) {
  const std::string kStart = "Inicialização do log do TERVOSK - versão 1.2.3.4"_cp.data();
  const std::string kInstall = "Instalação do log do TERVOSK - versão 1.2.3.4"_cp.data();
  const std::string kRegistered = "Registrado o programa TERVOSK.";
  struct Case {
    const char* what;
    std::vector<std::string> tokens;
    bool key_created;
    int code;
    std::string message;
    std::string log;  // the texts of the log's lines after the driver's final report
    bool registered;
  };
  const std::string kRefused = "Deve ser escolhida a opção L ou V"_cp.data();
  const std::string kNoKey = "Erro 2 na abertura da Registry.";
  const Case cases[] = {
      {"-L and -V", {"I", "-L", "-V"}, true, kExitRefused, kRefused, "linha antiga\n" + kRefused, false},
      {"-L", {"I", "-L"}, true, kExitDone, kStart, kStart, false},
      {"-V", {"I", "-V"}, true, kExitDone, kInstall, kInstall, false},
      {"-V -R", {"I", "-V", "-R"}, true, kExitDone, kRegistered, kInstall + "\n" + kRegistered, true},
      {"no option registers", {"I"}, true, kExitDone, kRegistered, "linha antiga\n" + kRegistered, true},
      {"key never created", {"I", "-R"}, false, kExitFailure, kNoKey, "linha antiga\n" + kNoKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallRun run(c.key_created);
    run.Parse(c.tokens);
    int code = RunInstall(run.state);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(run.state.message_text, c.message);
    EXPECT_EQ(run.Registered(), c.registered ? run.Path("MARLUNE.CFG") : "");

    // The driver's final report: logged after what the routine left there.
    ReportMessage(run.state, kReportFinal | kReportLog, run.state.message_text);
    std::string log = run.scratch.ReadFile("TERVOSK.LOG");
    std::string lines;  // without their time stamps
    for (std::size_t at = 0; at < log.size();) {
      std::size_t end = log.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      ASSERT_GT(end - at, 20u);
      if (!lines.empty()) lines += '\n';
      lines.append(log, at + 20, end - at - 20);
      at = end + 1;
    }
    EXPECT_EQ(lines, c.log);
  }
}

}  // namespace
