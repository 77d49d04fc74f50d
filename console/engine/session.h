// One session with the transfer server: one TCP connection carrying one
// operation. The opening message takes the control record under the
// server's public key (and optional data under the session key); the first
// answer brings the record back updated; then a send streams the transfer
// file in chunks (120, each answered by 121), or a download asks for chunks
// (130) and the server sends them (131), until the end of transfer (190) and
// of session (191). Operations above 60 are complete with the first answer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/control_record.h"
#include "protocol/message_exchange.h"
#include "protocol/opening.h"

struct RunState;

// Where the chunks of a download go.
class ReceiveSink {
 public:
  struct Outcome {
    std::int32_t status = 0;  // non-zero: abandon the session with it
    std::int32_t detail = 0;
    bool complete = false;    // the last chunk came: end the transfer
  };
  virtual ~ReceiveSink() = default;
  // The first answer announced the download. 0 to go on, or a status (and
  // its detail) that ends the session at once, without an end of transfer.
  virtual std::int32_t Open(const ControlRecord& answer, std::int32_t& detail) = 0;
  // One chunk's payload, to be used in place.
  virtual Outcome Take(std::span<unsigned char> payload) = 0;
};

// What a routine prepares for its sessions and what they leave behind.
struct RoutineRun {
  MessageState messages;  // one buffer for every session of the routine
  ControlRecord record{};  // prepared by the routine; after a session, the server's record
  int operation = 0;
  std::int32_t opening_detail = 0;
  int compression_mode = 0;  // 0: the flag at 128 says uncompressed, 2: compressed, 1: as the routine set it
  std::span<unsigned char> opening_data;  // plain data after the record, enciphered in place
  std::size_t opening_data_length = 0;    // its plain length (the span holds the padded length)
  ReceiveSink* sink = nullptr;            // downloads (operations 31 to 60)
  bool first_volume = true;

  // Sends (operations up to 30): the prepared transfer file of this volume,
  // which holds the record's first 96 bytes, its first half under the public
  // key, the enciphered header data and the enciphered content.
  std::string transfer_file;
  std::size_t header_data_length = 0;  // the header data's plain length
  std::int64_t input_size = 0;         // the whole input's size (offset 134)
  std::int64_t volume_size = 0;        // this volume's size (offset 240)
  int volume = 1;
  int volume_count = 1;

  std::string host_text;   // the server as the messages show it (%21)
  std::string local_file;  // the routine's local file (%22)
  std::array<unsigned char, kAnswerDataMax> answer_data{};
  std::size_t answer_length = 0;
  std::string server_text;  // the payload of a 191, or the answer data (%20)
};

// Runs one session; returns 0 done, 1 done with a reservation (server
// statuses 71 and 74), 2 refused or failed after connecting, 3 a local
// failure before connecting, 4 no socket. The final status and detail stay
// in run.messages.header, and in the run state's last status and detail.
int RunSession(RunState& state, RoutineRun& run);

// The receive time-out of the sessions in seconds; the environment variable
// VELTRANE_SOCKET_TIMEOUT shortens it for tests only (unset: the socket's
// own 300 seconds).
int SessionTimeoutOverride();
