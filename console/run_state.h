// The run-wide state of one console program run: owned by the driver, passed
// to the grammar, the message outlet and every routine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console_status.h"
#include "common/zip_report.h"
#include "console/configuration.h"
#include "console/engine/operator_logon.h"
#include "console/option_table.h"
#include "console/startup_settings.h"
#include "console/work_files.h"
#include "platform/control_link.h"

// RunFlags bits.
inline constexpr std::uint32_t kRunResultFile = 0x0001;     // -M: final messages go to the result file
inline constexpr std::uint32_t kRunInteractive = 0x0002;    // -X: progress shown, interruption offered, code at the end
inline constexpr std::uint32_t kRunPrompted = 0x0004;       // no command-line argument: prompt and end pause
inline constexpr std::uint32_t kRunQuiet = 0x0008;          // -Q
inline constexpr std::uint32_t kRunNoLog = 0x0020;          // -Z without a usable file name
inline constexpr std::uint32_t kRunTraceMessages = 0x0040;  // -XX: trace of every server message
inline constexpr std::uint32_t kRunDevelopment = 0x1000;    // development configuration

// Control pipe states; a pipe closed after a refusal keeps the refusal's code (2 or more).
inline constexpr int kPipeNone = 0;
inline constexpr int kPipeConnected = 1;
inline constexpr int kPipeClosed = 2;

inline constexpr std::size_t kMessageTextSize = 256;
inline constexpr std::size_t kArgumentLineSize = 512;
inline constexpr std::size_t kMaxTokens = 20;
inline constexpr std::size_t kWorkBufferSize = 1048576;
inline constexpr std::size_t kFileKeySize = 24;
inline constexpr std::size_t kSessionRecordSize = 256;

inline constexpr std::string_view kUnexpectedError = "Erro imprevisto.";

struct ControlPipe {
  int state = kPipeNone;
  ControlLinkConnection link;
};

// Where the run's arguments came from.
enum class ArgumentSource { kCommandLine, kPrompt, kArgumentFile, kControlPipe, kRoutineLetterAlone };

struct RunState {
  std::string program_version;
  std::string program_directory;
  std::string program_name;  // "TERVOSK"
  std::string stem;          // "AERVOSK"
  std::string current_directory;
  WorkFiles files;

  std::string message_text{kUnexpectedError};  // at most kMessageTextSize - 1 bytes
  std::uint32_t run_flags = 0;
  RoutineCall call;

  ArgumentSource argument_source = ArgumentSource::kCommandLine;
  std::string argument_file_name{"*"};  // as typed; "*" = none
  std::array<char, kArgumentLineSize> argument_line{};
  std::vector<std::string_view> tokens;  // into argument_line or the process arguments
  std::size_t token_count = 0;           // tokens to parse; more than kMaxTokens leaves tokens empty
  std::size_t accepted_tokens = 0;       // how many the grammar accepted

  std::vector<unsigned char> work_buffer;
  std::array<unsigned char, kFileKeySize> file_key{};
  Configuration configuration;  // the configuration text in use
  StartupSettings settings;     // what the start-up settled from it and the settings file
  OperatorLogon logon;          // the operator, settled by the logon step

  ControlPipe pipe;
  ConsoleState console;
  ZipReportState zip{console};  // the zip wrapper's lines, counts and replace-all answer

  // The last server message and the session control record; the pipe's final
  // message carries them.
  std::int32_t last_status = 0;
  std::int32_t last_detail = 0;
  int session_operation = 0;
  std::array<char, kSessionRecordSize> session_record{};

  // A log file that could not be written is reported once per run.
  bool log_failure_reported = false;
};

// MessageText, cut to its size.
void SetMessageText(RunState& state, std::string_view text);
// MessageText from a printf format (a NUL-terminated text, "..."_cp for
// accented ones), cut to its size.
void FormatMessageText(RunState& state, const char* format, ...);
