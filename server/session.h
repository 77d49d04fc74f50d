// One session of the server: the answers to the messages of one connection.
// The first message opens the session (control record under the server's
// key, session key inside); the operation table decides the first answer;
// a configuration download or a file receipt then goes out in 131 chunks on
// 130 requests, and
// a send's volume comes in 120 chunks, each answered by 121; an
// end-of-transfer message (190) with status 0 gets the final 191 (for a send,
// once the volume, and with the last one the file, passed its checks).
// Anything else ends the session with 191 and status 5000, its reason as
// payload.
// The session never touches the socket: the connection loop reads frames,
// hands them here and writes the replies, so any byte sequence can be fed to
// it in a test or a fuzzer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/control_record.h"
#include "protocol/frame.h"
#include "server/server_context.h"
#include "server/file_delivery.h"
#include "server/volume_receipt.h"

struct Reply {
  bool send = false;   // an answer goes out
  bool close = false;  // the connection ends after it
  FrameHeader header;  // length counts the header
  std::span<const std::uint8_t> payload;  // valid until the next call
};

class Session {
 public:
  Session(const ServerContext& context, std::string peer);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The reply to one complete message.
  Reply Handle(const FrameHeader& header, std::span<const std::uint8_t> payload);

  // Writes the session's outcome to the server's events; once, at its end.
  void RecordEnd();

  int operation() const { return operation_; }

 private:
  enum class Phase { kOpening, kAnswered, kDownloading, kReceiving, kDelivering, kEnded };

  Reply Open(const FrameHeader& header, std::span<const std::uint8_t> payload);
  Reply NextChunk();
  Reply TakeChunk(std::span<const std::uint8_t> payload);
  Reply NextDeliveryChunk();
  Reply EndDelivery();
  void PublishDemoReply();
  Reply EndOfTransfer(const FrameHeader& header);
  Reply EndSession(std::int32_t status, std::int32_t detail, std::string_view text);
  Reply Answer(std::int32_t code, std::int32_t status, std::int32_t detail, std::span<const std::uint8_t> payload);

  const ServerContext& context_;
  std::string peer_;
  Phase phase_ = Phase::kOpening;
  int operation_ = 0;
  ControlRecord record_{};  // as received, plain
  SessionKey key_{};
  bool opened_ = false;     // record_ and key_ hold what the client sent
  std::int32_t final_status_ = 0;
  std::int32_t final_detail_ = 0;
  std::vector<std::uint8_t> out_;       // payload of the last reply
  std::vector<std::uint8_t> download_;  // enciphered bytes still to hand out
  std::size_t download_sent_ = 0;
  std::size_t chunk_size_ = 0;
  std::unique_ptr<VolumeReceipt> receipt_;  // a send's volume while its chunks arrive
  std::unique_ptr<FileDelivery> delivery_;  // a receipt's volume while its chunks go out
  std::int64_t protocol_ = 0;               // the protocol of a send, for the event
  int event_ = kEventNone;
  bool received_any_ = false;
  bool recorded_ = false;
};
