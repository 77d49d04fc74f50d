// One volume of a send, received as its chunks arrive. Each chunk is
// deciphered at once (the volume is one triple-DES stream under the session
// key) and written where the volume belongs: a plain volume k at (k - 1)
// volume sizes into the protocol's partial file, the compressed content of a
// single volume into its own part. The end of the volume checks the padding
// and the length and records the volume; the end of the last volume makes
// the whole file (expanded when compressed), checks its SHA-1 against the one
// its sender declared, and keeps it under the protocol number. Nothing is
// sized by the sender's word before it was bounded: the volume's enciphered
// bytes may not exceed what its declared length allows.
//
// In acknowledge-only mode the chunks are counted and bounded, never
// deciphered or kept.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/control_record.h"
#include "server/received_file.h"
#include "server/server_context.h"
#include "server/store.h"
#include "server/stream_crypto.h"

struct ReceiptVerdict {
  std::int32_t status = 0;
  std::int32_t detail = 0;
  std::string text;  // the reason of a refusal, the payload of 191
};

class VolumeReceipt {
 public:
  // The receipt of volume of the recorded protocol file, of length plain
  // bytes. Null with failure set when its file cannot be prepared.
  static std::unique_ptr<VolumeReceipt> Start(const ServerContext& context, const SentProtocol& file, int volume,
                                              std::int64_t length, const SessionKey& key,
                                              ReceiptVerdict& failure);
  VolumeReceipt(const ServerContext& context, const SentProtocol& file, int volume, std::int64_t length);
  ~VolumeReceipt();
  VolumeReceipt(const VolumeReceipt&) = delete;
  VolumeReceipt& operator=(const VolumeReceipt&) = delete;

  // One chunk (code 120). A refusal ends the volume.
  ReceiptVerdict Take(std::span<const std::uint8_t> chunk);
  // The end of the volume (code 190 with status 0).
  ReceiptVerdict Finish();

  std::int64_t protocol() const { return file_.number; }
  // The protocol's event of this session (store.h), once finished.
  int event() const { return event_; }

 private:
  ReceiptVerdict Write(std::span<const std::uint8_t> plain);
  ReceiptVerdict CompleteFile();

  const ServerContext& context_;
  SentProtocol file_;
  int volume_;
  std::int64_t length_;       // plain bytes of the volume (compressed: of the whole file)
  std::int64_t offset_ = 0;   // where they go in the file
  std::int64_t max_received_ = 0;
  std::int64_t received_ = 0;  // enciphered bytes so far
  std::int64_t written_ = 0;   // plain bytes so far
  std::string content_path_;
  FileDescriptor content_;
  TdesDecipherStream cipher_;
  DigestStream digest_;       // streamed when the plain file is this one volume
  bool streamed_digest_ = false;
  std::vector<std::uint8_t> plain_;
  int event_ = kEventNone;
  bool settled_ = false;  // the volume was recorded, or the whole file kept or refused
};
