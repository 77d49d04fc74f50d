// The message outlet: console, log file, result file and control pipe.
#include "console/report_message.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "common/ask_interrupt.h"
#include "common/console_status.h"
#include "common/cp1252_literal.h"
#include "console/control_pipe.h"
#include "console/run_clock.h"
#include "console/run_state.h"
#include "platform/code_page.h"
#include "platform/no_follow_file.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes text to a file that open gave; the errno of the failure, or 0.
int WriteWholeText(File file, std::string_view text) {
  if (!file) return errno != 0 ? errno : EIO;
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (std::fclose(file.release()) != 0 || !written) return errno != 0 ? errno : EIO;
  return 0;
}

// A log or result file that cannot be written must not end the run: the
// loss is noted on the error output (for the log once per run) and the run
// goes on.
void NoteWriteFailure(int error, const std::string& path) {
  std::string note = "Erro " + std::to_string(error);
  note += " na gravação do arquivo "_cp;
  note += path;
  note += ".\n";
  std::fputs(Cp1252ToUtf8(note).c_str(), stderr);
}

void AppendToLog(RunState& state, std::string_view text) {
  std::string line = FormatLogLine(LocalTimeNow(), text);
  errno = 0;
  int error = WriteWholeText(File(std::fopen(state.files.log.c_str(), "a")), line);
  if (error == 0 || state.log_failure_reported) return;
  state.log_failure_reported = true;
  NoteWriteFailure(error, state.files.log);
}

// The result file of -M: its value, or the result file of the temporary
// directory. Neither is written through a symbolic link, and the one in the
// temporary directory is always a new file of ours.
bool WriteResultFile(RunState& state, std::string_view text) {
  const OptionEntry& option = OptionOf(state.call, 'M');
  const bool named = option.length > 0;
  const std::string& path = named ? option.value : state.files.result;
  std::string content(text);
  content += '\n';
  errno = 0;
  if (int error = WriteWholeText(File(named ? OpenNoFollow(path, "w") : CreateFreshFile(path)), content)) {
    NoteWriteFailure(error, path);
    return false;
  }
  return true;
}

// The 8-character field of the session control record that the pipe's final
// message carries; it depends on the session's operation.
std::string_view SessionRecordField(const RunState& state) {
  std::size_t offset = state.session_operation >= 60 && state.session_operation <= 62 ? 232
                       : state.session_operation < 30                                  ? 154
                                                                                       : 26;
  std::string_view field(state.session_record.data() + offset, 8);
  return field.substr(0, field.find('\0'));
}

int SendToPipe(RunState& state, int flags, std::string_view text) {
  if (!(flags & (kReportFinal | kReportNoServerStatus)))
    return -ExchangePipeMessage(state, (flags & kReportProgress) ? kPipeProgress : kPipeMessage, text);
  if ((flags & kReportFinal) && !(flags & kReportNoServerStatus) && state.last_status >= 0 && state.last_detail >= 0) {
    char head[32];
    std::snprintf(head, sizeof head, "%02d%05d", static_cast<int>(state.last_status),
                  static_cast<int>(state.last_detail));
    std::string body = head;
    body += SessionRecordField(state);
    body += text;
    return -ExchangePipeMessage(state, kPipeFinal, body);
  }
  return -ExchangePipeMessage(state, kPipeFinalError, text);
}

}  // namespace

std::string FormatLogLine(const struct tm& local_time, std::string_view text) {
  std::string line = FormatDateTime(local_time);
  line += ' ';
  line += text;
  line += '\n';
  return line;
}

int ReportMessage(RunState& state, int flags, std::string_view text) {
  if ((flags & kReportLog) && !(state.run_flags & kRunNoLog)) AppendToLog(state, text);
  if (state.pipe.state == kPipeConnected && !(flags & kReportConsoleOnly)) return SendToPipe(state, flags, text);

  if ((flags & kReportFinal) && (state.run_flags & kRunResultFile)) {
    // When the result file cannot be written the message is shown instead.
    if (WriteResultFile(state, text)) return 0;
    ConsoleStatus(state.console, text, 0);
    return 0;
  }
  if (flags & kReportProgress) {
    if (!(state.run_flags & kRunInteractive)) return 0;
    int answer = AskInterrupt(state.console, text, "TERVOSK interrompido", "TERVOSK retomado",
                              "Interrompe o TERVOSK [SN]? ");
    return answer == kInterruptStop ? kReportInterrupted : 0;
  }
  if (!(state.run_flags & kRunQuiet) || (flags & kReportEvenQuiet)) ConsoleStatus(state.console, text, 0);
  return 0;
}

#pragma GCC diagnostic push
// The formats are the program's own texts, often converted to code page 1252
// at compile time, so they reach here as pointers rather than literals.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int ReportFormatted(RunState& state, int flags, const char* format, ...) {
  char text[kMessageTextSize];
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return ReportMessage(state, flags, text);
}
#pragma GCC diagnostic pop
