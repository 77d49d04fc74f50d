// The client's side of one session against a server that answers with
// arbitrary bytes: a send, receipts into a directory, a configuration
// download and single exchanges, run by RunSession over a loopback
// connection whose peer plays the input.
//
// Input: an operation byte, a plan byte, then segments, each a type byte, a
// 16-bit little-endian length and that many bytes. Types: raw bytes as they
// stand; a frame (code selector, status, 32-bit detail, payload) whose length
// the peer fills in; the first answer (the same, with the record's checked
// bytes put back and the payload enciphered under the session key); a chunk
// enciphered on one running chain; the chain's last chunk, padded.
//
// The peer reads the opening, writes every segment, closes its side and
// collects whatever the client sends after. Beyond not crashing: the session
// ends with a documented result that agrees with its status, the answer data
// stay in their area, the buffer never grows beyond the largest chunk, the
// client's own messages are well formed, and every file a receipt writes
// stays in its directory.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/builtin_server.h"
#include "common/hex.h"
#include "common/tdes.h"
#include "console/engine/receive_sink.h"
#include "console/engine/session.h"
#include "console/run_state.h"
#include "fuzz/fuzz_support.h"
#include "protocol/operations.h"
#include "protocol/session_status.h"
#include "tests/protocol/loopback.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kSeqKey = 111;
constexpr int kChunkSize = 1024;
constexpr std::size_t kLargestBuffer = 1048576 + kFrameHeaderSize;
constexpr std::size_t kContentSize = 3000;
constexpr int kOperations[] = {1, kOperationReceive, kOperationReceiveIntoDirectory, kOperationConfiguration,
                               kOperationLogon, kOperationVerify};

// What the session works with, made once: the client's settings, a transfer
// file, and a scratch directory on /dev/shm whose "recv" receives.
class World {
 public:
  World() {
    ::signal(SIGPIPE, SIG_IGN);
    received_ = root_ / "recv";
    transfer_file_ = root_ / "SEND.TMC";

    state_.run_flags = kRunQuiet | kRunNoLog;
    state_.work_buffer.assign(kWorkBufferSize, 0);
    state_.settings.seq_key = kSeqKey;
    state_.settings.buffer_size = kChunkSize;
    state_.settings.server_host = "127.0.0.1";
    state_.settings.server_port = listener_.port();
    std::array<char, 256> modulus{};
    HexEncode(modulus, kBuiltInModulus);
    state_.settings.public_modulus.assign(modulus.data(), modulus.size());
    for (std::size_t i = 0; i < kSessionKeyBytes; ++i) state_.logon.session_key[i] = static_cast<unsigned char>(0x29 + 5 * i);

    record_.fill(' ');
    const std::string_view fields = " 4010TERVOSK 1010BALMENSA000000000000010001 OPER1     ";
    std::copy(fields.begin(), fields.end(), record_.begin());

    // The transfer file: the record's head, its first half as stand-in
    // bytes (only a server deciphers it), the header data, the content.
    Bytes header(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(kHeaderData.size()))));
    std::copy(kHeaderData.begin(), kHeaderData.end(), header.begin());
    TdesOneShot(0, header, header, kHeaderData.size(), state_.logon.session_key,
                std::span(state_.logon.session_key).first<8>());
    std::ofstream file(transfer_file_, std::ios::binary);
    file.write(record_.data(), 96);
    file << std::string(128, '*');
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    file << std::string(kContentSize, 'c');
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  RunState& state() { return state_; }
  LoopbackListener& listener() { return listener_; }
  const ControlRecord& record() const { return record_; }
  const fs::path& root() const { return root_; }
  const fs::path& received() const { return received_; }
  const fs::path& transfer_file() const { return transfer_file_; }

  // Only "recv" and the transfer file stay between inputs.
  void Reset() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root_))
      if (entry.path() != transfer_file_) fs::remove_all(entry.path(), ignored);
    fs::create_directory(received_);
  }

  // A receipt writes plain files into "recv", and its volume files beside
  // the transfer file; nothing else appears.
  void CheckTree() const {
    for (const auto& entry : fs::directory_iterator(root_)) {
      const fs::path& path = entry.path();
      if (path == transfer_file_) continue;
      if (path == received_) {
        for (const auto& inside : fs::directory_iterator(received_))
          if (!inside.is_regular_file() || inside.is_symlink()) std::abort();
        continue;
      }
      const std::string name = path.filename().string();
      if (!entry.is_regular_file() || entry.is_symlink() || !name.starts_with("AERV")) std::abort();
    }
  }

  static constexpr std::string_view kHeaderData = "0123456789012345678901234567890123456789/home/op/dados.txt";

 private:
  FuzzScratch scratch_{"session"};
  fs::path root_{scratch_.root()}, received_, transfer_file_;
  LoopbackListener listener_;
  RunState state_;
  ControlRecord record_{};
};

std::uint32_t Le(const std::uint8_t* p, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return value;
}

void AppendFrame(Bytes& out, FrameHeader header, std::span<const unsigned char> payload) {
  header.length = static_cast<std::int32_t>(kFrameHeaderSize + payload.size());
  std::array<unsigned char, kFrameHeaderSize> head{};
  EncodeFrameHeader(head, header);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

// The bytes the peer writes, built from the segments of the input.
Bytes Replies(std::span<const std::uint8_t> input, const World& world, const SessionKey& key, int operation) {
  constexpr std::int32_t kCodes[] = {kSeqKey + 1, kCodeChunkAccepted, kCodeChunk, kCodeEndOfSession,
                                     kSeqKey,     kCodeSendChunk,     kCodeChunkRequest, kCodeEndOfTransfer};
  TdesContext chain{};
  TdesSetup(chain, kTdesEncipher, key, std::span(key).first<8>());
  Bytes out;
  while (input.size() >= 3) {
    const unsigned type = input[0] % 5;
    const std::size_t length = std::min<std::size_t>(Le(input.data() + 1, 2), input.size() - 3);
    const std::span<const std::uint8_t> segment = input.subspan(3, length);
    input = input.subspan(3 + length);
    if (type == 0) {
      out.insert(out.end(), segment.begin(), segment.end());
      continue;
    }
    if (segment.size() < 6) continue;
    FrameHeader header;
    header.code = segment[0] < std::size(kCodes) ? kCodes[segment[0]] : segment[0];
    header.status = static_cast<std::int8_t>(segment[1]);
    header.detail = static_cast<std::int32_t>(Le(segment.data() + 2, 4));
    Bytes payload(segment.begin() + 6, segment.end());
    if (type == 2) {
      // The first answer: what the client checks comes back as it went.
      const std::size_t checked = IsSendOperation(operation) ? kAnswerCheckSend : kAnswerCheckOther;
      const std::size_t plain = std::max(payload.size(), kControlRecordSize);
      payload.resize(plain, ' ');
      std::copy_n(world.record().begin() + kAnswerCheckOffset, checked, payload.begin() + kAnswerCheckOffset);
      payload.resize(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(plain))));
      TdesOneShot(0, payload, payload, plain, key, std::span(key).first<8>());
    } else if (type >= 3) {
      const bool last = type == 4;
      const std::size_t plain = payload.size();
      payload.resize(last ? static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(plain)))
                          : (plain + 7) / 8 * 8);
      payload.resize(TdesRun(chain, payload, payload, plain, last));
    }
    AppendFrame(out, header, payload);
  }
  return out;
}

// The messages the client sent after its opening: whole frames of the codes
// a client sends, a chunk never beyond the chunk size.
void CheckClientMessages(std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    if (bytes.size() < kFrameHeaderSize) std::abort();
    const FrameHeader header = DecodeFrameHeader(bytes.first<kFrameHeaderSize>());
    if (header.length < static_cast<std::int32_t>(kFrameHeaderSize) ||
        static_cast<std::size_t>(header.length) > bytes.size())
      std::abort();
    const std::size_t payload = static_cast<std::size_t>(header.length) - kFrameHeaderSize;
    if (header.code == kCodeSendChunk) {
      if (payload == 0 || payload > static_cast<std::size_t>(kChunkSize)) std::abort();
    } else if (header.code == kCodeChunkRequest || header.code == kCodeEndOfTransfer) {
      if (payload != 0) std::abort();
    } else {
      std::abort();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(header.length));
  }
}

// The peer: takes the opening, writes the replies, closes its side and
// collects the rest.
void Peer(World& world, const Bytes& replies, int operation, Bytes& rest) {
  const int descriptor = world.listener().Accept();
  if (descriptor < 0) std::abort();
  FrameHeader opening;
  Bytes payload;
  if (!ReadFrame(descriptor, opening, payload)) std::abort();
  if (opening.code != kSeqKey || opening.status != operation || payload.size() < kControlRecordSize) std::abort();
  for (std::size_t sent = 0; sent < replies.size();) {
    const ssize_t n = ::send(descriptor, replies.data() + sent, replies.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(descriptor, SHUT_WR);
  std::array<unsigned char, 4096> buffer;
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer.data(), buffer.size());
    if (n <= 0) break;
    rest.insert(rest.end(), buffer.begin(), buffer.begin() + n);
  }
  ::close(descriptor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size < 2) return 0;
  const int operation = kOperations[data[0] % std::size(kOperations)];
  const unsigned plan_bits = data[1];
  const Bytes replies = Replies(std::span(data + 2, size - 2), world, world.state().logon.session_key, operation);
  world.Reset();

  RunState& state = world.state();
  RoutineRun run;
  if (!AllocateMessageBuffer(run.messages, kChunkSize + 1288)) std::abort();
  run.operation = operation;
  run.record = world.record();
  run.compression_mode = static_cast<int>(plan_bits % 3);
  ReceiptPlan plan;
  plan.operation = operation;
  plan.compression_mode = run.compression_mode;
  plan.volumes_known = (plan_bits & 0x04) != 0;
  plan.target = world.received().string();
  plan.into_directory = operation != kOperationConfiguration;
  if (!plan.into_directory) plan.target = (world.received() / "CONFIG.DAT").string();
  plan.volume_file = (world.root() / "AERV0001.TMC").string();
  FileReceipt receipt(state, run, plan);
  if (IsSendOperation(operation)) {
    run.transfer_file = world.transfer_file().string();
    run.header_data_length = World::kHeaderData.size();
    run.input_size = kContentSize;
    run.volume_size = kContentSize;
  } else if (!IsSingleExchange(operation)) {
    run.sink = &receipt;
  }

  Bytes rest;
  std::thread peer([&] { Peer(world, replies, operation, rest); });
  const int result = RunSession(state, run);
  peer.join();

  const std::int32_t status = state.last_status;
  if (result == kSessionDone && status != kStatusAccepted) std::abort();
  if (result == kSessionReservation && status != kStatusReservation && status != kStatusAlreadySent) std::abort();
  if (result != kSessionDone && result != kSessionReservation && result != kSessionFailed) std::abort();
  if (run.answer_length > run.answer_data.size()) std::abort();
  if (run.messages.capacity > run.messages.buffer.size() || run.messages.buffer.size() > kLargestBuffer) std::abort();
  if (run.server_text.size() > run.messages.buffer.size()) std::abort();
  CheckClientMessages(rest);
  world.CheckTree();
  return 0;
}
