// The run driver of the console program, from start-up to the return code.
#include "console/driver.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>

#include "common/console_input.h"
#include "common/console_status.h"
#include "common/cp1252_literal.h"
#include "common/file_key.h"
#include "common/hex.h"
#include "common/version_info.h"
#include "console/argument_sources.h"
#include "console/load_configuration.h"
#include "console/dispatch.h"
#include "console/exit_codes.h"
#include "console/help_lines.h"
#include "console/parse_arguments.h"
#include "console/report_message.h"
#include "console/run_clock.h"
#include "console/run_options.h"
#include "console/run_state.h"
#include "platform/console_keys.h"
#include "platform/profile_file.h"

namespace {

constexpr std::size_t kMaxDirTemp = 255;

// Program identity, work files, sockets and the banner. Returns 0, or the
// exit code of a fatal start-up failure.
int StartUp(RunState& state) {
  VersionInfo info;
  GetVersionInfo(info);
  state.program_version = info.version;
  state.program_directory = info.directory;
  state.program_name = ProgramNameOf(info.base_name);
  state.stem = StemOf(state.program_name);
  std::error_code error;
  // The error_code form does not throw; on failure it yields an empty path, so the current
  // directory is then empty.
  state.current_directory = std::filesystem::current_path(error).string();

  // The socket layer's start-up: a peer that goes away must give an error
  // result, not end the process.
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    std::fputs("Fatal Error: Socket initialization failed\n", stdout);
    return kExitFatal;
  }

  WorkFiles& files = state.files;
  SetProgramFiles(files, state.program_directory, state.program_name);
  std::array<char, kMaxDirTemp + 1> dir_temp{};
  // DirTemp defaults to empty. The returned length bounds the view, so the buffer's unused zeros
  // are not included.
  std::size_t length = ReadProfileString(files.settings, "Main", "DirTemp", "", dir_temp);
  SetTemporaryFiles(files, std::string_view(dir_temp.data(), length), state.program_directory,
                    state.current_directory, state.program_name);
  PrepareTemporaryDirectory(files.temporary_directory);

  std::string banner = "\n" + state.program_name;
  banner += " - Versão "_cp;
  banner += state.program_version;
  banner += " - ";
  banner += FormatDateTime(LocalTimeNow());
  // Shows a banner line of the form "\n<program> - Versão <version> - <date and time>".
  ReportMessage(state, kReportInformative, banner);

  HexDecode(state.file_key, kFileKeyHex);
  return 0;
}

// Routine L's typed or command line holds a password: it is cleared from the
// screen. (An argument file of a logon is deleted as soon as it is read.)
void HideLogonArguments(RunState& state) {
  if (state.call.routine_letter != 'L') return;
  // Cleared only when the line came from the command line or the prompt and no control pipe is in
  // use.
  if ((state.argument_source == ArgumentSource::kCommandLine || state.argument_source == ArgumentSource::kPrompt) &&
      state.pipe.state == kPipeNone)
    ClearScreen();
}

// Work buffer and configuration; 0, or code 4 with MessageText set.
int PrepareRoutine(RunState& state) {
  try {
    // Allocates the zero-filled work buffer that the configuration load and downloads use. An
    // allocation failure becomes a fatal exit with MessageText set.
    state.work_buffer.assign(kWorkBufferSize, 0);
  } catch (const std::bad_alloc&) {
    SetMessageText(state, "Erro na alocação de memória."_cp);
    return kExitFatal;
  }
  // The development configuration loads the plain file; every other run loads the enciphered copy.
  int mode = (state.run_flags & kRunDevelopment) ? kLoadPlain : kLoadEnciphered;
  if (!LoadConfiguration(state, mode)) {
    SetMessageText(state, "Erro na carga do arquivo de Configuração."_cp);
    return kExitFatal;
  }
  return 0;
}

int FinishRun(RunState& state, int result, const ClockReading& start) {
  if (state.pipe.state != kPipeNone) {
    // Under a control pipe, the final report counts as carrying server status when the run ended
    // done or the server gave a status or a detail. It returns at once, with no help, timing or
    // key wait.
    bool server_outcome = result == kExitDone || state.last_status > 0 || state.last_detail > 0;
    ReportMessage(state, server_outcome ? kReportFinal : kReportFinal | kReportNoServerStatus, state.message_text);
    return result;
  }
  char routine = state.call.routine_letter;
  // An invalid call or routine H shows the help, and the help's result replaces the run's. The
  // final message is then logged only when a result file is in use.
  if (result == kExitInvalidCall || routine == 'H') {
    result = ShowHelp(state);
    if (state.run_flags & kRunResultFile) ReportMessage(state, kReportFinal | kReportLog, state.message_text);
  } else if (!(result == kExitDone && routine == 'C')) {
    ReportMessage(state, kReportFinal | kReportLog, state.message_text);
  }
  if (result == kExitDone) ConsoleStatus(state.console, TimingLine(ElapsedMilliseconds(start, UtcClockNow())), 0);

  // Waits for a key when the run was interactive or prompted. Interactive runs also show the code,
  // as "Retorno = <result>. Tecle algo para encerrar."
  if (state.run_flags & (kRunInteractive | kRunPrompted)) {
    std::string prompt = "Tecle algo para encerrar.";
    if (state.run_flags & kRunInteractive) prompt = "Retorno = " + std::to_string(result) + ". " + prompt;
    std::array<char, 2> key{};
    ConsoleInput(state.console, prompt, key, kInputEscCancels, 1);
  }
  return result;
}

}  // namespace

int RunConsoleProgram(std::span<const char* const> arguments) {
  RunState state;
  // A start-up failure returns at once: no arguments are read and no final report is made.
  if (int fatal = StartUp(state)) return fatal;
  // A token source failure has already shown its reason and ends without a final report.
  if (!ObtainTokens(state, arguments)) return kExitInvalidCall;

  // DispatchRoutine compares this count with token_count, so any token the parser rejects makes
  // the call invalid.
  state.accepted_tokens = static_cast<std::size_t>(ParseArguments(state.tokens, state.call));
  SetRunFlagsFromOptions(state);
  HideLogonArguments(state);
  SelectLogFile(state);
  ClockReading start = UtcClockNow();
  // Checked before PrepareRoutine, which picks the load mode from this flag.
  if (IsDevelopmentConfiguration(state.files.configuration)) state.run_flags |= kRunDevelopment;

  int result = PrepareRoutine(state);
  // The routine runs only when the buffer and the configuration were prepared.
  if (result == 0) result = DispatchRoutine(state);
  return FinishRun(state, result, start);
}
