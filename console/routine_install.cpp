// Routine I: -L or -V deletes the log file, whose first new line is then the
// routine's text; -R, or neither, sets the registry value Programa to the
// configuration file of this installation.
#include "console/routine_install.h"

#include <cstdio>

#include "common/cp1252_literal.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "console/run_state.h"
#include "platform/registry.h"

std::string ProgramRegistryKey(const RunState& state) { return "Software\\Veltrane\\" + state.program_name; }

int RunInstall(RunState& state) {
  const RoutineCall& call = state.call;
  bool reset_log = OptionPresent(call, 'L');
  bool new_version = OptionPresent(call, 'V');
  bool register_program = OptionPresent(call, 'R');
  if (reset_log && new_version) {
    SetMessageText(state, "Deve ser escolhida a opção L ou V"_cp);
    return kExitRefused;
  }
  if (reset_log || new_version) {
    FormatMessageText(state, "%s do log do %s - versão %s"_cp.data(),
                      reset_log ? "Inicialização"_cp.data() : "Instalação"_cp.data(), state.program_name.c_str(),
                      state.program_version.c_str());
    std::remove(state.files.log.c_str());
    // Without -R the final report writes the text as the new log's first line.
    if (!register_program) return kExitDone;
    std::string text = state.message_text;
    ReportMessage(state, kReportLog | kReportConsoleOnly, text);
  }

  RegistryKey key;
  if (int error = RegistryOpenKey(ProgramRegistryKey(state), true, key)) {
    FormatMessageText(state, "Erro %d na abertura da Registry.", error);
    return kExitFailure;
  }
  if (int error = RegistrySetString(key, "Programa", state.files.configuration)) {
    FormatMessageText(state, "Erro %d na gravação da Registry."_cp.data(), error);
    return kExitFailure;
  }
  FormatMessageText(state, "Registrado o programa %s.", state.program_name.c_str());
  return kExitDone;
}
