// Final texts from the message table and their placeholders.
#include "protocol/message_table.h"

#include <array>
#include <cstdio>

#include "common/number_text.h"
#include "common/user_id.h"

namespace {

inline constexpr std::size_t kServerTextMax = 255;

// A key field: "-1" matches anything, a number matches itself.
bool KeyMatches(std::string_view field, std::int64_t value) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  // Blanks around the field are trimmed first, so " -1 " also matches anything.
  if (field == "-1") return true;
  if (field.empty()) return false;
  std::int64_t number = ParseDecimal64(field, static_cast<int>(field.size()));
  // A negative result counts only when the field itself begins with '-'.
  return number == value && (number >= 0 || field.front() == '-');
}

std::string_view RecordText(const ResultFields& fields, RecordField field) {
  // Without a record, placeholders %03 to %06 show nothing.
  if (fields.record == nullptr) return {};
  return FieldOf(*fields.record, field);
}

void AppendUser(std::string& out, const ResultFields& fields, RecordField field) {
  if (fields.record == nullptr) return;
  std::array<char, 22> typed{};
  int length = FormatUserId(typed, RecordText(fields, field), kUserIdReturnLength);
  // A zero or negative length from FormatUserId appends nothing.
  if (length > 0) out.append(typed.data(), static_cast<std::size_t>(length));
}

void AppendNumber(std::string& out, std::int32_t value) {
  std::array<char, 8> text{};
  int length = FormatNumber(text, value, "ZZZZ9", 0);
  // A non-positive length gives empty text; leading blanks of the picture are then dropped.
  std::string_view shown(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
  while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
  out += shown;
}

// The server's text up to its first NUL and at most 255 bytes; control
// bytes other than line ends become blanks, so that no terminal sequence of
// the server reaches the operator's screen.
void AppendServerText(std::string& out, std::string_view text) {
  // Cut first at the first NUL, then to 255 bytes.
  text = text.substr(0, text.find('\0')).substr(0, kServerTextMax);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 other than CR and LF, and 0x7F, become spaces; bytes from 0x80 up are kept.
    out += (byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F ? ' ' : c;
  }
}

// Appends placeholder n; false when n is not one.
bool AppendPlaceholder(std::string& out, int n, const ResultFields& fields) {
  // Numbers 7 to 10 and above 25 reach the default, so "%07" is copied as it is.
  switch (n) {
    case 1: AppendUser(out, fields, kRecUser); return true;
    case 2: AppendUser(out, fields, kRecSecondUser); return true;
    case 3: out += RecordText(fields, kRecProtocol); return true;
    case 4: out += RecordText(fields, kRecTransaction); return true;
    case 5: out += RecordText(fields, kRecVersion); return true;
    case 6: out += RecordText(fields, kRecSituation); return true;
    case 11: {
      char text[16];
      // At least two digits: operation 5 shows "05", 123 shows "123".
      std::snprintf(text, sizeof text, "%02d", fields.operation);
      out += text;
      return true;
    }
    case 12: AppendNumber(out, fields.status); return true;
    case 13: AppendNumber(out, fields.detail); return true;
    // The remainder keeps the dividend's sign: a status of -1234 shows -34.
    case 14: AppendNumber(out, fields.status % 100); return true;
    case 15: AppendNumber(out, fields.detail % 100); return true;
    case 16: AppendNumber(out, fields.status % 1000); return true;
    case 17: AppendNumber(out, fields.detail % 1000); return true;
    case 18: AppendNumber(out, fields.status % 10000); return true;
    case 19: AppendNumber(out, fields.detail % 10000); return true;
    case 20: AppendServerText(out, fields.server_text); return true;
    case 21: out += fields.host; return true;
    case 22: out += fields.local_file; return true;
    case 23: out += fields.input_file; return true;
    case 24: out += fields.program_directory; return true;
    case 25: out += fields.destination; return true;
    default: return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FindMessageText(const MessageRowReader& rows, std::int32_t status, std::int32_t detail, int operation) {
  MessageTableRow row;
  // Rows are read from ordinal 1 until the reader returns false; an empty reader means there is no
  // table, and the unforeseen text follows.
  for (int ordinal = 1; rows && rows(ordinal, row); ++ordinal) {
    // All three keys must match, and the first matching row wins, so more specific rows must come
    // before "-1" rows.
    if (KeyMatches(row.status, status) && KeyMatches(row.detail, detail) && KeyMatches(row.operation, operation))
      return std::string(row.text);
  }
  return std::string(kUnforeseenResult);
}

int MessageSeverity(std::string_view text) {
  // Only '0' to '3' is a severity; text beginning with '4' gives -1 and keeps its digit.
  return !text.empty() && text.front() >= '0' && text.front() <= '3' ? text.front() - '0' : -1;
}

std::string ExpandResultText(std::string_view text, const ResultFields& fields) {
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Backslash and n become CR LF; a backslash at the very end is copied.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else if (c == '%' && i + 2 < text.size() && IsDigit(text[i + 1]) && IsDigit(text[i + 2]) &&
               AppendPlaceholder(out, (text[i + 1] - '0') * 10 + (text[i + 2] - '0'), fields)) {
      i += 2;
    } else {
      // Inserted texts such as the server's are never rescanned, so a '%' inside them stays as it
      // is.
      out += c;
    }
  }
  return out;
}

std::string BuildResultMessage(const MessageRowReader& rows, const ResultFields& fields) {
  std::string text = FindMessageText(rows, fields.status, fields.detail, fields.operation);
  std::string_view shown = text;
  // The severity digit is dropped only when it is 0 to 3; the unforeseen text has none and is
  // shown whole.
  if (MessageSeverity(shown) >= 0) shown.remove_prefix(1);
  return ExpandResultText(shown, fields);
}
