// The console program's record of an interrupted transfer: the 81-character
// value of key "Recover" in section "Main" of the settings file.
//
//   offset 0   8   protocol number; 0 or not numeric = nothing pending
//   offset 8   1   kind: "1" send, "2" test send, "3" receive
//   offset 9   4   volume at which to resume
//   offset 13  4   volume count
//   offset 17  12  total size in bytes
//   offset 29  4   plain length of the header data
//   offset 33  48  session key, hexadecimal
//
// The windowed program keeps a longer record (93 characters, with other
// fields from the 30th character on) under the same key. The console program
// reads only a record of its own length, and never overwrites a pending
// record of another length: it belongs to a transfer the console cannot
// resume, and only the windowed program can finish or clear it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/control_record.h"

inline constexpr std::size_t kRecoveryRecordSize = 81;
inline constexpr char kRecoverySend = '1';
inline constexpr char kRecoveryTestSend = '2';
inline constexpr char kRecoveryReceive = '3';

struct RecoveryRecord {
  std::array<char, 8> protocol{'0', '0', '0', '0', '0', '0', '0', '0'};
  char kind = '0';
  int volume = 0;
  int volume_count = 0;
  std::int64_t total_size = 0;
  int header_length = 0;
  SessionKey key{};
};

// What the settings file holds under "Recover".
enum class StoredRecovery {
  kNothingPending,  // absent, cleared, or a protocol number that is not above 0
  kConsole,         // a pending record in the console's layout
  kForeign,         // a pending record of another length (the windowed program's)
};

// The 81 characters of a record.
std::array<char, kRecoveryRecordSize> FormatRecoveryRecord(const RecoveryRecord& record);
// A record in the console's layout; false when the text is not one (its
// length, a number field, the key).
bool ParseRecoveryRecord(std::string_view text, RecoveryRecord& record);

// Classifies the stored value; with kConsole the record is filled in.
StoredRecovery ReadStoredRecovery(std::string_view settings_path, RecoveryRecord& record);

// Stores the record; false (and nothing written) when the settings file
// holds another program's pending record or cannot be written.
bool WriteRecoveryRecord(std::string_view settings_path, const RecoveryRecord& record);
// Clears the record to 81 "0", unless another program's record is pending.
bool ClearRecoveryRecord(std::string_view settings_path);
