// Reading, writing and clearing the console's record of an interrupted transfer.
#include "console/engine/send_recovery.h"

#include <algorithm>
#include <cstdio>

#include "common/hex.h"
#include "common/number_text.h"
#include "common/secure_wipe.h"
#include "platform/profile_file.h"

namespace {

inline constexpr std::string_view kMain = "Main";
inline constexpr std::string_view kRecoverKey = "Recover";
// The record is laid out as: protocol at 0 to 7, kind at 8, volume at 9 to 12, count at 13 to 16,
// total size at 17 to 28, header length at 29 to 32, then the hex key from 33.
inline constexpr std::size_t kKeyOffset = 33;

// Digits of the field at offset, width long, as a number; -1 when not digits.
std::int64_t FieldNumber(std::string_view text, std::size_t offset, std::size_t width) {
  return ParseDecimal64(text.substr(offset, width), static_cast<int>(width));
}

// A value is pending when its first 8 characters parse to a number above 0. The record of zeros
// that ClearRecoveryRecord writes is therefore not pending.
bool Pending(std::string_view value) { return value.size() >= 8 && ParseDecimal(value, 8) > 0; }

}  // namespace

std::array<char, kRecoveryRecordSize> FormatRecoveryRecord(const RecoveryRecord& record) {
  std::array<char, kRecoveryRecordSize + 1> text{};
  // Each number is reduced modulo its field so it fits its digits; volume 12345, for example, is
  // written as 2345. The extra byte of text takes the terminator of snprintf.
  std::snprintf(text.data(), text.size(), "%.8s%c%04d%04d%012lld%04d", record.protocol.data(), record.kind,
                record.volume % 10000, record.volume_count % 10000,
                static_cast<long long>(record.total_size % 1000000000000), record.header_length % 10000);
  // The key is hex-encoded into the same buffer right after the numeric fields.
  HexEncode(std::span(text).subspan(kKeyOffset, 2 * kSessionKeyBytes), record.key);
  std::array<char, kRecoveryRecordSize> out;
  std::copy_n(text.begin(), kRecoveryRecordSize, out.begin());
  // The temporary text holds the key, so it is wiped before returning.
  SecureWipeObject(text);
  return out;
}

bool ParseRecoveryRecord(std::string_view text, RecoveryRecord& record) {
  if (text.size() != kRecoveryRecordSize) return false;
  std::int64_t protocol = FieldNumber(text, 0, 8);
  std::int64_t volume = FieldNumber(text, 9, 4);
  std::int64_t count = FieldNumber(text, 13, 4);
  std::int64_t total = FieldNumber(text, 17, 12);
  std::int64_t header = FieldNumber(text, 29, 4);
  // Any numeric field that does not parse rejects the record. The kind byte is not checked here;
  // callers check it.
  if (protocol < 0 || volume < 0 || count < 0 || total < 0 || header < 0) return false;
  if (!HexDecode(record.key, text.substr(kKeyOffset)).ok) return false;
  std::copy_n(text.begin(), 8, record.protocol.begin());
  record.kind = text[8];
  record.volume = static_cast<int>(volume);
  record.volume_count = static_cast<int>(count);
  record.total_size = total;
  record.header_length = static_cast<int>(header);
  return true;
}

StoredRecovery ReadStoredRecovery(std::string_view settings_path, RecoveryRecord& record) {
  std::string value;
  if (!ReadProfileValue(settings_path, kMain, kRecoverKey, value) || !Pending(value))
    return StoredRecovery::kNothingPending;
  // A pending value of another length, or one that fails to parse, is foreign. WriteRecoveryRecord
  // and ClearRecoveryRecord both leave a foreign value alone.
  StoredRecovery stored = value.size() == kRecoveryRecordSize && ParseRecoveryRecord(value, record)
                              ? StoredRecovery::kConsole
                              : StoredRecovery::kForeign;
  SecureWipe(std::as_writable_bytes(std::span(value.data(), value.size())));
  return stored;
}

bool WriteRecoveryRecord(std::string_view settings_path, const RecoveryRecord& record) {
  RecoveryRecord stored;
  // A foreign record is never overwritten; the write returns false instead.
  if (ReadStoredRecovery(settings_path, stored) == StoredRecovery::kForeign) return false;
  std::array<char, kRecoveryRecordSize> text = FormatRecoveryRecord(record);
  // The record carries the session key of the volumes still to go.
  bool written = WriteProfileString(settings_path, kMain, kRecoverKey, std::string_view(text.data(), text.size()),
                                    ProfileAccess::kOwnerOnly);
  SecureWipeObject(text);
  return written;
}

bool ClearRecoveryRecord(std::string_view settings_path) {
  RecoveryRecord stored;
  if (ReadStoredRecovery(settings_path, stored) == StoredRecovery::kForeign) return false;
  // Clearing writes zeros over the full record length, which Pending reads as nothing pending.
  return WriteProfileString(settings_path, kMain, kRecoverKey, std::string(kRecoveryRecordSize, '0'));
}
