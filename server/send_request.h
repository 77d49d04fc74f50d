// What the opening message of a send says about the file and the volume that
// follows: read out of the control record and the header data (the file's
// SHA-1 as 40 hexadecimal digits and its path, or "path;destination" for the
// internal destination), every number checked against the server's limits
// before anything is sized by it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protocol/control_record.h"
#include "server/store.h"

// Fields of a send's record beyond those every session fills.
inline constexpr RecordField kRecCnpj{170, 8};
inline constexpr RecordField kRecObservation{184, 32};

inline constexpr int kOperationResumedSend = 2;
inline constexpr int kOperationDestinationSend = 5;  // to the institution at offset 164
inline constexpr int kOperationResumedTestSend = 10;
inline constexpr int kOperationInternalSend = 19;    // to an internal destination, no digest

inline constexpr int kMaxVolumes = 9999;
inline constexpr std::size_t kDigestDigits = 40;
inline constexpr std::size_t kMaxHeaderData = 1024;

struct SendRequest {
  SentProtocol file;                 // the protocol as this volume describes it (no number yet)
  int volume = 0;
  std::int64_t volume_length = 0;    // this volume's plain bytes: its part of the file, or all of it
  bool resumed = false;              // operations 2 and 10
  std::int64_t protocol = 0;         // the protocol named at 154 by a resumed send or a later volume; 0 for none
};

// Fills request; 0, or kServerTransferInvalid with the reason.
int ReadSendRequest(int operation, const ControlRecord& record, std::span<const std::uint8_t> header_data,
                    std::int64_t max_volume, SendRequest& request, std::string& reason);

// The plain bytes volume of the protocol holds: the volume size, and what
// remains for the last.
std::int64_t VolumeLength(const SentProtocol& file, int volume);
