// Reading a client's opening message: the two halves of the control record
// under the server's private key, the session key they carry, and the
// opening data that follow them under that session key.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/control_record.h"
#include "server/server_crypto.h"

struct OpeningRequest {
  ControlRecord record{};  // plain
  SessionKey key{};
  std::vector<std::uint8_t> data;  // the opening data, plain
};

inline constexpr int kOpeningOk = 0;
inline constexpr int kOpeningTooShort = 1;    // fewer than 256 bytes
inline constexpr int kOpeningUnreadable = 2;  // a half the private key does not take
inline constexpr int kOpeningBadData = 3;     // the data length at 220, or data that do not decipher to it

// Decodes payload (everything after the frame header) into request.
int DecodeOpening(const ServerKey& key, std::span<const std::uint8_t> payload, OpeningRequest& request);
