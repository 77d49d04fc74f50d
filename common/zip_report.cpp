// Per-entry and listing lines, totals, messages and the replace question of
// the zip and unzip operations.
#include "common/zip_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/console_input.h"

namespace {

// Time-out in seconds passed to ConsoleInput for each replace question.
constexpr int kReplaceTimeoutSeconds = 100;

// value in decimal, zero-padded to at least min_digits digits.
void AppendNumber(std::string& out, std::uint64_t value, std::size_t min_digits) {
  // Twenty-four characters hold the 20 digits of the largest 64-bit value with room to spare, so
  // to_chars cannot run out of space.
  std::array<char, 24> digits{};
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  auto count = static_cast<std::size_t>(end - digits.data());
  // Leading zeros fill up to min_digits. For example, value 42 with min_digits 15 gives thirteen
  // zeros followed by "42", while min_digits 1 leaves it as "42".
  if (count < min_digits) out.append(min_digits - count, '0');
  out.append(digits.data(), count);
}

// The line goes to the trace file, or to the console when it is not wanted
// there or the file cannot be opened (the file is then given up for good).
void EmitLine(ZipReportState& state) {
  // The file is opened, appended to and closed for every line, so nothing stays open between
  // reports. A short write or a failed close is treated like a failed open.
  state.line.push_back('\n');
  if (state.print_mode & kZipToTraceFile) {
    std::FILE* file = std::fopen(state.trace_file.c_str(), "ab");
    if (file != nullptr) {
      bool written = std::fwrite(state.line.data(), 1, state.line.size(), file) == state.line.size();
      if (std::fclose(file) == 0 && written) return;
    }
    // Clearing the bit sends this line and every later one to the console. Only the line whose
    // file write failed carries the prefix.
    state.print_mode &= ~kZipToTraceFile;
    state.line.insert(0, "FALHOU ARQ: ");
  }
  ConsoleWrite(state.console, state.line);
}

// Entries are counted even when the print mode shows no line, so GetTotals stays right in every
// mode.
void Count(ZipReportState& state, std::uint64_t size) {
  ++state.entry_count;
  state.total_bytes += size;
}

}  // namespace

void SetTraceFile(ZipReportState& state, int print_mode, std::string_view trace_file) {
  // Replaces the whole print mode: the line bits and the destination bits alike.
  state.print_mode = print_mode;
  state.trace_file = trace_file.empty() ? kZipDefaultTraceFile : trace_file;
}

std::int64_t GetTotals(const ZipReportState& state, std::uint64_t* total_bytes) {
  if (total_bytes != nullptr) *total_bytes = state.total_bytes;
  return state.entry_count;
}

void ReportZipEntry(ZipReportState& state, std::string_view name, std::uint64_t size) {
  Count(state, size);
  std::string& line = state.line;
  line.clear();
  // Only bits 0-1 choose the layout. kZipLineNone returns before EmitLine, so nothing at all is
  // written, not even an empty line.
  switch (state.print_mode & kZipLineBits) {
    case kZipLineNone:
      return;
    case kZipLineNameAndSize:
      line.append("Arquivo ").append(name).append(" [");
      AppendNumber(line, size, 1);
      line.append(" bytes].");
      break;
    case kZipLineName:
      line.append(name);
      break;
    case kZipLineSizeAndName:
      AppendNumber(line, size, 15);
      line.append(" ").append(name);
      break;
  }
  EmitLine(state);
}

void ReportZipListing(ZipReportState& state, const ZipListingLine& entry) {
  Count(state, entry.uncompressed);
  std::string& line = state.line;
  line.clear();
  switch (state.print_mode & kZipLineBits) {
    case kZipLineNone:
      return;
    case kZipLineNameAndSize: {
      std::array<char, 16> ratio{};
      // A ratio of exactly 100 is printed without a sign. Otherwise a minus marks an entry whose
      // compressed size exceeds its uncompressed size: ratio -5 with 105 compressed of 100 bytes
      // gives "-5%", which %4s then right-aligns.
      if (entry.ratio == 100)
        std::snprintf(ratio.data(), ratio.size(), "100%%");
      else
        std::snprintf(ratio.data(), ratio.size(), "%c%d%%", entry.compressed > 0 &&
                      static_cast<std::uint64_t>(entry.compressed) > entry.uncompressed ? '-' : ' ',
                      std::abs(entry.ratio));
      std::array<char, 128> head{};
      // On integers the precision .15 means at least 15 digits, zero-padded, so both size columns
      // keep one width.
      int n = std::snprintf(head.data(), head.size(), "%.15" PRIu64 "  %.15" PRId64 " %4s  %02u-%02u-%02u  %02u:%02u  %c",
                            entry.uncompressed, entry.compressed, ratio.data(), entry.month, entry.day, entry.year,
                            entry.hour, entry.minute, entry.flag);
      // snprintf returns the length it wanted to write. Clamping to the buffer less its terminator
      // keeps a cut-off head from being read past its end.
      if (n > 0) line.append(head.data(), std::min(static_cast<std::size_t>(n), head.size() - 1));
      line.append(entry.name);
      break;
    }
    case kZipLineName:
      line.append(entry.name);
      break;
    case kZipLineSizeAndName:
      AppendNumber(line, entry.uncompressed, 15);
      line.append(" ").append(entry.name).push_back('\n');
      break;
  }
  EmitLine(state);
}

void ReportZipMessage(ZipReportState& state, std::string_view text) {
  // Goes only to the console, never to the trace file, and no line end is added.
  if (state.print_mode & kZipLibraryMessages) ConsoleWrite(state.console, text);
}

bool AskZipReplace(ZipReportState& state, std::string_view path) {
  // After a T answer this holds for the rest of the program, because the state is never reset.
  if (state.replace_all) return true;
  std::string question = "Substitui o ";
  question.append(path).append(" [SNT]? ");
  for (;;) {
    std::array<char, 2> answer{};
    int result = ConsoleInput(state.console, question, answer, kInputAllowedOnly | kInputUpperCase, 1, "SNT",
                              kReplaceTimeoutSeconds);
    // S and T overwrite, N keeps the file; T also makes every later question answer itself.
    if (result == kInputAllowed) {
      if (answer[0] == 'T') state.replace_all = true;
      return answer[0] != 'N';
    }
    // A refused input asks the same question again. Any other result keeps the file.
    if (result != kInputRefused) return false;
  }
}
