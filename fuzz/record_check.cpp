// The record check of a file to be sent, under arbitrary criterion rows.
// Input: the first line is a "TabCrt" row value (name, record length, layout,
// header, positions ...); the second an optional "TabArq" row value whose
// document check gives the document code and the transfer flags (empty: the
// criterion is the row's name, the document "4010"); the rest is the file.
// Beyond not crashing: the verdict is 0 or 1, a 0 comes with its reason and a
// 1 without, no more records are counted than the file holds, and only the
// CNPJ base field of the control record is written. The work buffer is
// exactly one record long, so a read past a record is caught.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/configuration.h"
#include "console/document_access.h"
#include "console/record_check.h"
#include "fuzz/fuzz_support.h"

namespace {

// A larger record length than this is refused like one longer than the
// program's work buffer.
constexpr std::size_t kLargestRecord = 4096;

// The record length the criterion asks for when it is valid, else 0.
std::size_t RecordLength(const Configuration& config, std::string_view name, Criterion& criterion) {
  ConfigFields row;
  if (ConfigRow(config, kTabCrt, 1, kConfigMaxFields, name, row) != kCriterionFields) return 0;
  if (!ReadCriterion(row, kLargestRecord, criterion)) return 0;
  if (criterion.record_length < 1 || static_cast<std::size_t>(criterion.record_length) > kLargestRecord) std::abort();
  return static_cast<std::size_t>(criterion.record_length);
}

// The header check on the file's first record, zero-padded to its length.
void CheckHeaderAlone(const Configuration& config, std::string_view name, std::string_view document,
                      std::string_view file) {
  ConfigFields row;
  Criterion criterion;
  if (ConfigRow(config, kTabCrt, 1, kConfigMaxFields, name, row) != kCriterionFields ||
      !ReadCriterion(row, kLargestRecord, criterion))
    return;
  const auto length = static_cast<std::size_t>(criterion.record_length);
  std::vector<char> record(length, '\0');
  std::copy_n(file.begin(), std::min(length, file.size()), record.begin());
  std::string message;
  const int verdict = CheckHeader(criterion, std::string_view(record.data(), record.size()), document, message);
  if (verdict != 0 && verdict != 1) std::abort();
  if ((verdict == 0) == message.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzScratch scratch("records");
  static const std::string path = scratch.Path("records.txt");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view criterion_row = NextLine(input);
  const std::string_view document_row = NextLine(input);
  const std::string_view file = input;

  const Configuration config{"[TabArq]\r\nA=" + std::string(document_row) + "\r\n[TabCrt]\r\nC=" +
                             std::string(criterion_row) + "\r\n"};
  std::string criterion = std::string(criterion_row.substr(0, criterion_row.find(',')));
  std::string_view document = "4010";
  int transfer_flags = 0;
  DocumentAccess access;
  if (!document_row.empty()) {
    std::array<char, kSessionRecordSize> control{};
    CheckDocumentAccess(config, DocumentRequest{}, access, control);
    criterion.assign(access.row[kArqCriterion]);
    document = access.document.data();
    transfer_flags = access.transfer_flags;
  }
  WriteBytes(path, file);

  Criterion read;
  const std::size_t length = RecordLength(config, criterion, read);
  std::vector<unsigned char> buffer(length == 0 ? kLargestRecord : length);
  std::array<char, kSessionRecordSize> control;
  control.fill('#');
  RecordCheck check;
  check.path = path;
  check.criterion = criterion;
  check.document = document;
  check.transfer_flags = transfer_flags;
  check.buffer = buffer;
  check.control_record = control;
  check.report = [](int, std::string_view) { return 0; };

  const int verdict = CheckRecords(config, check);
  if (verdict != 0 && verdict != 1) std::abort();
  if ((verdict == 0) == check.message.empty()) std::abort();
  if (length > 0 && check.records > static_cast<std::int64_t>((file.size() + length - 1) / length)) std::abort();
  for (std::size_t i = 0; i < control.size(); ++i)
    if ((i < 26 || i >= 34) && control[i] != '#') std::abort();

  CheckHeaderAlone(config, criterion, document, file);
  return 0;
}
