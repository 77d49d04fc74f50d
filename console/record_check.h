// The record check of a file to be sent: its fixed-length records against
// the layout ("criterion") that the institution publishes for the document in
// the table "TabCrt" - header texts and identifiers, running sequence, line
// ends and finalizer record.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/configuration.h"

// The criterion that means "no record check".
inline constexpr std::string_view kNoRecordCheck = "NIHIL";

// Layout flags of a criterion.
inline constexpr int kLayoutLineEnds = 0x1;    // every record ends with CR LF
inline constexpr int kLayoutSeveralFiles = 0x4;  // a finalizer may be followed by a further header
inline constexpr int kLayoutCnpjBase = 0x8;    // the CNPJ field holds the 8-digit base only

// A "TabCrt" row: exactly 14 fields. Positions are 1-based byte positions in
// a record, 0 where there is nothing to check. The texts point into the row.
struct Criterion {
  std::string_view name;
  int record_length = 0;
  int layout = 0;
  std::string_view header_text;
  int header_length = 0;
  int document_position = 0;
  std::string_view finalizer_text;
  int finalizer_length = 0;  // 0: the file has no finalizer record
  int sequence_position = 0;
  int sequence_length = 0;
  int type_position = 0;
  int cnpj_position = 0;
  int identifier_position = 0;            // "KORVALEN" in the header
  int finalizer_identifier_position = 0;  // "KORVALEN" in the finalizer
};

inline constexpr int kCriterionFields = 14;

// Reads a criterion row. False when the row has not exactly 14 fields, or when
// a position or length does not fit in a record of at most max_record_length
// bytes (the record length itself, a field past the record's end, a text
// shorter than its length, a sequence longer than 18 digits).
bool ReadCriterion(const ConfigFields& row, std::size_t max_record_length, Criterion& criterion);

// Checks a header record: 1 when it passes, 0 with the reason in message. The
// record holds record_length bytes.
int CheckHeader(const Criterion& criterion, std::string_view record, std::string_view document, std::string& message);

// ReportMessage of the run: flags and text, a negative result asks to stop.
using RecordReport = std::function<int(int flags, std::string_view text)>;

struct RecordCheck {
  // What to check.
  std::string_view path;       // the file to send
  std::string_view criterion;  // the document's criterion (field 4 of its "TabArq" row)
  std::string_view document;   // the document's code (DocumentAccess::document): the -D value, or the row's code
  int transfer_flags = 0;      // from the document check; 0x1: the file must be a zip archive
  std::span<unsigned char> buffer;  // the work buffer: one record at a time
  std::span<char> control_record;   // receives the header's CNPJ base at offset 26
  RecordReport report;

  // What the check leaves.
  std::string message;       // the reason of a failure
  std::int64_t records = 0;  // records read
};

// 1 when the file passes, 0 when it does not (check.message says why).
int CheckRecords(const Configuration& config, RecordCheck& check);
