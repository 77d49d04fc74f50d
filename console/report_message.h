// ReportMessage: the one outlet of the console program's messages. It shows a
// message on the console, appends it to the log file, writes the final
// message to the result file of -M, or sends it down the control pipe.
#pragma once

#include <string_view>

struct RunState;

inline constexpr int kReportInformative = 0x00;
inline constexpr int kReportFinal = 0x01;          // final message: result file with -M; pipe code 3 or 4
inline constexpr int kReportLog = 0x02;            // also append to the log file
inline constexpr int kReportEvenQuiet = 0x04;      // shown on the console even under -Q
inline constexpr int kReportProgress = 0x08;       // shown only under -X, offering interruption; pipe code 2
inline constexpr int kReportConsoleOnly = 0x10;    // never to the pipe (help lines)
inline constexpr int kReportNoServerStatus = 0x20; // with kReportFinal: an error without server status (pipe code 3)

inline constexpr int kReportInterrupted = -1;

// Result: 0, or kReportInterrupted when the operator chose to stop at a
// progress message; in pipe mode minus the pipe's result (0 acknowledged,
// negative when the pipe failed or the controller ended the exchange).
// Callers stop their work on a negative result.
int ReportMessage(RunState& state, int flags, std::string_view text);

// A printf-formatted message (cut to the message size) through the outlet.
int ReportFormatted(RunState& state, int flags, const char* format, ...);

// "dd/mm/yyyy hh:mm:ss text\n", the form of a log line, at the given local time.
std::string FormatLogLine(const struct tm& local_time, std::string_view text);
