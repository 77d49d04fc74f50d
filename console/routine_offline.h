// Routine O: offline work on files and logs. It shows the time, appends a
// text line with a chosen time stamp to a log file, or calculates or checks
// the SHA-1 hash of a file against a hash file.
#pragma once

#include <ctime>
#include <string>

struct RunState;

// HashFile results.
inline constexpr int kHashDone = 1;          // calculated, or the check matched
inline constexpr int kHashMismatch = 0;      // the check did not match
inline constexpr int kHashMissing = -1;      // the file is missing or empty
inline constexpr int kHashInterrupted = -2;  // the report of the work was answered with a stop
inline constexpr int kHashUnreadable = -3;   // the file exists but cannot be read

// The SHA-1 hash of the file at path as 40 upper-case hexadecimal digits,
// streamed through the run's work buffer. Calculating, text receives the
// digits; checking, they are compared byte for byte with the first 40
// characters of text. Every outcome but kHashDone and kHashMismatch leaves
// its message in MessageText.
int HashFile(RunState& state, const std::string& path, std::string& text, bool check);

// The time stamp of a log line in the form f: bit 0x2 adds ":mmm" after the
// seconds; f below 4 leaves out the date ("hh:mm:ss"), otherwise
// "dd/mm/yyyy hh:mm:ss". Bit 0x1 (UTC) is the caller's choice of time.
std::string OfflineTimeStamp(const std::tm& time, int millisecond, int form);

// Runs routine O on the parsed call. Returns 0, 1 (the hash does not match),
// 2 (a file could not be read or written) or 5 (invalid call: the help follows).
int RunOffline(RunState& state);
