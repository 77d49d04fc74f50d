// The operations the server carries out, one row each: the checks the
// session makes before the operation runs, and the function that runs it.
// The session (server/session.h) decodes the opening message, makes the
// checks, calls the function, and answers with the record it updated; new
// operations are new rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/control_record.h"
#include "server/file_delivery.h"
#include "server/server_context.h"
#include "server/server_status.h"
#include "server/store.h"
#include "server/volume_receipt.h"

// Fields of the first answer beyond those the clients send.
inline constexpr RecordField kAnswerExpiry{184, 8};       // password expiry, yyyymmdd
inline constexpr RecordField kAnswerExpiryWarning{193, 1};  // days of warning before it, one digit
inline constexpr RecordField kAnswerAuthorization{232, 8};  // the user's authorization flags
inline constexpr int kExpiryWarningDays = 7;

struct OperationRequest {
  const ServerContext& context;
  int operation = 0;
  const ControlRecord& received;
  ControlRecord& answer;                 // a copy of received, with the account fields written
  const std::vector<std::uint8_t>& data;  // the opening data, plain
  const UserRecord* user = nullptr;      // present for the operations that check the user
};

struct OperationOutcome {
  std::int32_t status = kServerAccepted;
  std::int32_t detail = 0;
  std::string text;                        // a refusal's reason: the payload of 191
  std::vector<std::uint8_t> answer_data;   // plain bytes after the record in the first answer
  std::string_view download;               // plain bytes that follow in 131 chunks
  std::size_t chunk_size = 0;              // their chunk size
  std::unique_ptr<VolumeReceipt> receipt;  // a send: the volume whose 120 chunks follow
  std::unique_ptr<FileDelivery> delivery;  // a receipt: the volume that goes out in 131 chunks of chunk_size
  std::int64_t protocol = 0;               // the protocol the operation concerns, for the session's event
  int event = kEventNone;                  // the event the operation records on that protocol
};

using OperationHandler = OperationOutcome (*)(OperationRequest& request);

// Checks of OperationEntry.
inline constexpr unsigned kCheckUser = 0x1;        // the user must exist and give the password
inline constexpr unsigned kAllowExpired = 0x2;     // an expired password does not refuse it
inline constexpr unsigned kRecordLogon = 0x4;      // a success is the user's last logon

struct OperationEntry {
  int operation;
  unsigned checks;
  OperationHandler handler;
};

// The row of an operation; null when the server does not carry it out.
const OperationEntry* FindOperation(int operation);

// "yyyymmdd" of today, local time.
std::string Today();

// Password rules of the service: 6 to 8 characters, none of them a blank or
// a control character.
bool PasswordShapeOk(std::string_view password);

// A fixed-width field without its trailing blanks.
std::string_view Trimmed(std::string_view field);
