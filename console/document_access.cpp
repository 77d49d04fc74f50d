// The document check of the file table "TabArq".
#include "console/document_access.h"

#include <algorithm>
#include <array>

#include "common/number_text.h"
#include "common/text_field.h"

namespace {

inline constexpr std::size_t kDocumentCodeWidth = 5;
inline constexpr std::size_t kFileCodeWidth = 8;
// Offsets of the document code and the file code inside the control record.
inline constexpr std::size_t kDocumentOffset = 1;
inline constexpr std::size_t kFileOffset = 18;
inline constexpr std::size_t kUnitCodeWidth = 4;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

// Equal in either case: the lengths must match and one must begin with the other.
bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// An empty field counts as 0.
int Number(std::string_view field) { return field.empty() ? 0 : ParseDecimal(field, -1); }

// The row of a document code: the first row whose code is that code. A row of
// a longer code that merely begins with it ("40101" for "4010") is not taken.
int FindDocumentRow(const Configuration& config, std::string_view code, ConfigFields& row) {
  // A keyed lookup returns the first row at or after ordinal whose value merely begins with the
  // code. On a near miss the search resumes just after that row. Example: for "4010", a row
  // "40101" is skipped and the following row "4010" is taken.
  for (int ordinal = 1; ConfigRow(config, kTabArq, ordinal, kArqFields, code, row) > 0; ordinal = row.ordinal + 1)
    if (EqualsNoCase(row[kArqDocument], code)) return row.count;
  row.count = 0;
  return 0;
}

// Without -D: the first row whose file code begins with the -A value, or the
// first row when -A is absent too.
int FindFileRow(const Configuration& config, std::optional<std::string_view> file, ConfigFields& row) {
  // Without a key, ordinal n is simply the nth row, so the rows are tried in order.
  for (int ordinal = 1; ConfigRow(config, kTabArq, ordinal, kArqFields, {}, row) > 0; ++ordinal)
    if (!file || StartsWithNoCase(row[kArqFile], *file)) return row.count;
  row.count = 0;
  return 0;
}

}  // namespace

bool UnitListsDocument(std::string_view unit_codes, std::string_view document) {
  // Steps through whole 4-character slots; a trailing partial slot is ignored. Only the first four
  // characters of the document are compared, so "40**" matches both "4012" and "40123".
  for (std::size_t at = 0; at + kUnitCodeWidth <= unit_codes.size(); at += kUnitCodeWidth) {
    bool match = true;
    for (std::size_t i = 0; i < kUnitCodeWidth && match; ++i) {
      char c = unit_codes[at + i];
      // A document shorter than the slot fails at the missing positions unless the slot holds "*"
      // there.
      match = c == '*' || (i < document.size() && c == document[i]);
    }
    if (match) return true;
  }
  return false;
}

int CheckDocumentAccess(const Configuration& config, const DocumentRequest& request, DocumentAccess& access,
                        std::span<char, kSessionRecordSize> control_record) {
  std::array<char, kDocumentCodeWidth + 1>& code = access.document;
  // Cleared first, so when no row is found and there is no -D, the document stays empty.
  code.fill('\0');
  ConfigFields& row = access.row;
  bool file_differs = false;
  std::size_t code_length = 0;
  if (request.document) {
    CopyField(code, *request.document, kDocumentCodeWidth, kFieldUpper | kFieldTerminate);
    // The length is that of the -D value itself, before the cut to 5 characters. A 6-character -D
    // is therefore refused below.
    code_length = request.document->size();
    if (FindDocumentRow(config, code.data(), row) > 0 && request.file)
      file_differs = !StartsWithNoCase(row[kArqFile], *request.file);
  } else if (FindFileRow(config, request.file, row) > 0) {
    code_length = static_cast<std::size_t>(
        CopyField(code, row[kArqDocument], kDocumentCodeWidth, kFieldUpper | kFieldTerminate));
  }
  std::string_view document(code.data());

  access.transfer_flags = request.destination_mode ? kTransferDestination : 0;
  // The extra transfer flags apply only when the row has all six fields.
  if (row.count >= kArqFields) access.transfer_flags |= Number(row[kArqExtraFlags]);

  // Both codes are written before the checks, so a refusal still leaves them in the control
  // record. With no row, the file code is written as blanks.
  CopyField(control_record.subspan(kDocumentOffset, kDocumentCodeWidth), document, kDocumentCodeWidth,
            kFieldPad | kFieldUpper);
  CopyField(control_record.subspan(kFileOffset, kFileCodeWidth), row[kArqFile], kFileCodeWidth,
            kFieldPad | kFieldUpper);

  // Refused when the -A value contradicts the row's file code, or when no row with at least five
  // fields was found.
  if (file_differs || row.count < kArqDescription + 1) return 0;
  if (code_length != 4 && code_length != 5) return 0;
  int flags = Number(row[kArqFlags]);
  // In destination mode, or for a listed-units document, only the unit's code list decides.
  if (request.destination_mode || (flags & kDocumentListedUnits) != 0)
    return UnitListsDocument(request.unit_codes, document) ? 1 : 0;
  // Otherwise the document is open to every unit, or to units that share one of the flag bits in
  // 0x34 with it. For example, document flags 0x04 and unit flags 0x14 share 0x04, so access is
  // allowed.
  return (flags & kDocumentOpenToAll) != 0 || (flags & request.unit_flags & kDocumentUnitFlagsMask) != 0 ? 1 : 0;
}
