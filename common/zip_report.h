// What the operator sees of the zip and unzip operations: one line per entry
// or per listed entry, on the console or appended to a trace file; the count
// of entries and bytes; the archive code's own messages; the question before
// an existing file is replaced. The state lives as long as the program (its
// run state owns it): the counts and the replace-all answer are never reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console_status.h"
#include "common/zip_callbacks.h"

// Print mode: bits 0-1 choose the line, the others where it goes.
inline constexpr int kZipLineBits = 0x03;
inline constexpr int kZipLineNone = 0;
inline constexpr int kZipLineNameAndSize = 1;  // "Arquivo %s [%llu bytes]."
inline constexpr int kZipLineName = 2;
inline constexpr int kZipLineSizeAndName = 3;  // size in 15 digits, name
inline constexpr int kZipToTraceFile = 0x04;
inline constexpr int kZipLibraryMessages = 0x10;  // set for a verbose operation

inline constexpr std::string_view kZipDefaultTraceFile = "z.~iz";

struct ZipReportState {
  explicit ZipReportState(ConsoleState& console_state) : console(console_state) {}

  ConsoleState& console;
  int print_mode = kZipLineNone;
  std::string trace_file{kZipDefaultTraceFile};
  std::int64_t entry_count = 0;
  std::uint64_t total_bytes = 0;
  bool replace_all = false;  // the operator answered T
  std::string line;          // the line being built, kept for its capacity
};

// Sets the print mode and the trace file (empty: "z.~iz").
void SetTraceFile(ZipReportState& state, int print_mode, std::string_view trace_file = {});

// The number of entries reported so far; their bytes go to total_bytes.
std::int64_t GetTotals(const ZipReportState& state, std::uint64_t* total_bytes = nullptr);

// Counts one stored, extracted or tested entry and shows its line.
void ReportZipEntry(ZipReportState& state, std::string_view name, std::uint64_t size);

// Counts one listed entry and shows its listing line.
void ReportZipListing(ZipReportState& state, const ZipListingLine& entry);

// Shows a message of the archive code as it stands, when the print mode lets
// such messages through.
void ReportZipMessage(ZipReportState& state, std::string_view text);

// Asks "Substitui o <path> [SNT]? " until S, N or T is typed; after T every
// later question is answered yes at once. An empty answer (also the end of
// non-terminal input), a cancel or the 100-second time-out keeps the file.
// Returns true to overwrite.
bool AskZipReplace(ZipReportState& state, std::string_view path);
