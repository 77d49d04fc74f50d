// Control record fields and the template every session starts from.
#include "protocol/control_record.h"

#include <algorithm>
#include <cstring>

#include "common/number_text.h"

// Offset and width are used as given, so the field must lie inside the record.
std::string_view FieldOf(const ControlRecord& record, RecordField field) {
  return std::string_view(record.data() + field.offset, field.width);
}

std::span<char> FieldSpan(ControlRecord& record, RecordField field) {
  return std::span(record).subspan(field.offset, field.width);
}

// Left-aligned and blank-padded, with longer text cut: "AB" in width 4 gives "AB  ".
void PutText(ControlRecord& record, RecordField field, std::string_view text) {
  std::span<char> out = FieldSpan(record, field);
  std::size_t n = std::min(text.size(), out.size());
  std::copy_n(text.data(), n, out.data());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), ' ');
}

// Right-aligned and zero-padded: 42 in width 5 gives "00042". High digits that do not fit are
// dropped, so 123456 in width 3 gives "456"; zero or a negative value leaves all zeros.
void PutDigits(ControlRecord& record, RecordField field, std::int64_t value) {
  std::span<char> out = FieldSpan(record, field);
  std::fill(out.begin(), out.end(), '0');
  for (std::size_t i = out.size(); i > 0 && value > 0; --i, value /= 10)
    out[i - 1] = static_cast<char>('0' + value % 10);
}

std::int64_t DigitsOf(const ControlRecord& record, RecordField field) {
  std::string_view text = FieldOf(record, field);
  // Any non-digit byte, including blank padding, gives -1.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return -1;
  return ParseDecimal64(text, static_cast<int>(text.size()));
}

std::array<char, 4> ProgramVersionDigits(std::string_view version) {
  std::array<char, 4> digits;
  digits.fill('0');
  std::size_t n = 0;
  for (char c : version) {
    if (n == digits.size()) break;
    if (c >= '0' && c <= '9') digits[n++] = c;
  }
  return digits;
}

// Drops the dots and keeps at most five other characters, so "1.2.3" gives "123". out must outlive
// the returned view.
std::string_view ConfigurationVersionField(std::string_view version, std::array<char, 5>& out) {
  std::size_t n = 0;
  for (char c : version) {
    if (n == out.size()) break;
    if (c != '.') out[n++] = c;
  }
  return std::string_view(out.data(), n);
}

// Blanks the whole record and writes the template fields, with two more fields set to zeros. The
// first half is then copied over the second, so both halves carry the same template.
void FillControlTemplate(ControlRecord& record, const ControlTemplate& fields) {
  record.fill(' ');
  std::array<char, 5> version{};
  PutText(record, kRecVersion, ConfigurationVersionField(fields.configuration_version, version));
  PutText(record, kRecProgram, fields.program_name);
  PutText(record, kRecProgramVersion, std::string_view(fields.version_digits.data(), 4));
  PutDigits(record, {26, 10}, 0);
  PutText(record, kRecUser, fields.user);
  PutDigits(record, {80, 16}, 0);
  std::memcpy(record.data() + kControlHalfSize, record.data(), kControlHalfSize);
}

void PutSessionFields(ControlRecord& record, std::span<const unsigned char, kSessionKeyBytes> key,
                      std::string_view password, std::string_view new_password) {
  // The key is split around the password field: its first kRecKeyFirst.width bytes go before the
  // password, the rest after it.
  std::memcpy(record.data() + kRecKeyFirst.offset, key.data(), kRecKeyFirst.width);
  PutText(record, kRecPassword, password);
  std::memcpy(record.data() + kRecKeyRest.offset, key.data() + kRecKeyFirst.width, kRecKeyRest.width);
  PutDigits(record, kRecTotalSize, 0);
  PutText(record, kRecFormatMark, kFormatMark);
  PutDigits(record, kRecDataLength, 0);
  // An empty new password is written as zeros; any other is written as text.
  if (new_password.empty())
    PutDigits(record, kRecNewPassword, 0);
  else
    PutText(record, kRecNewPassword, new_password);
  PutDigits(record, {240, 16}, 0);
}

// Joins the key's two parts in the order PutSessionFields split them.
SessionKey SessionKeyOf(const ControlRecord& record) {
  SessionKey key{};
  std::memcpy(key.data(), record.data() + kRecKeyFirst.offset, kRecKeyFirst.width);
  std::memcpy(key.data() + kRecKeyFirst.width, record.data() + kRecKeyRest.offset, kRecKeyRest.width);
  return key;
}
