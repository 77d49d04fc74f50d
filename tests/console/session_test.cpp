// RunSession in process, against a scripted peer on the loopback: a send
// (the transfer file's head and header data in the opening, the content in
// chunks of the buffer size, each answered, then the end) and the checks of
// the opening's answer.
#include "console/engine/session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "common/builtin_server.h"
#include "common/hex.h"
#include "common/tdes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"
#include "tests/console/tervosk_process.h"
#include "tests/protocol/loopback.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each test runs RunSession on the test thread against a peer thread behind the loopback listener.
// SetUp writes a transfer file into the scratch directory and points the run state at that file
// and at the listener.
class InProcessSession : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.run_flags = kRunQuiet | kRunNoLog;
    state_.settings.seq_key = 111;
    state_.settings.buffer_size = 8192;
    state_.settings.server_host = "127.0.0.1";
    // The listener's port makes the session connect to the peer inside this process.
    state_.settings.server_port = listener_.port();
    std::array<char, 256> modulus{};
    // The modulus is held as 256 hex characters, the form the settings use.
    HexEncode(modulus, kBuiltInModulus);
    state_.settings.public_modulus.assign(modulus.data(), modulus.size());
    // A 24-byte session key with byte i equal to 0x31 + 7i, so byte 0 is 0x31 and byte 23 is 0xD2;
    // the peer enciphers its answers with the same key.
    for (std::size_t i = 0; i < 24; ++i) state_.logon.session_key[i] = static_cast<unsigned char>(0x31 + 7 * i);

    // head_ is 96 bytes, blank-filled, with the fields copied to its start.
    head_.fill(' ');
    std::string_view fields = " 4010TERVOSK 1010BALMENSA000000000000010001 OPER1     ";
    std::copy(fields.begin(), fields.end(), head_.begin());
    // 40 bytes plus the 18-character path make 58 bytes of header data.
    header_data_ = std::string(40, 'A') + "/home/op/dados.txt";
    // Content byte i is i*13 cut to a byte, so chunks that arrive out of order or short show up in
    // the comparison.
    content_.resize(20000);
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<unsigned char>(i * 13);

    // The transfer file: the plain head, the first half under the public key
    // (stand-in bytes: only the server reads them), the enciphered header
    // data, the enciphered content (stand-in: sent as it is).
    Bytes header(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(header_data_.size()))));
    // The header data is copied into a buffer of its padded length and enciphered in place over
    // its real length, using the session key and its first 8 bytes.
    std::copy(header_data_.begin(), header_data_.end(), header.begin());
    TdesOneShot(0, header, header, header_data_.size(), state_.logon.session_key,
                std::span(state_.logon.session_key).first<8>());
    std::ofstream file(directory_.Path("AERV0001.TMC"), std::ios::binary);
    file.write(head_.data(), static_cast<std::streamsize>(head_.size()));
    file << std::string(128, '*');
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    file.write(reinterpret_cast<const char*>(content_.data()), static_cast<std::streamsize>(content_.size()));
    // Kept so the peer can check that the opening carries these exact bytes.
    enciphered_header_ = header;

    // Room for an 8192-byte chunk plus 1288 more bytes.
    ASSERT_TRUE(AllocateMessageBuffer(run_.messages, 8192 + 1288));
    run_.operation = 1;
    run_.compression_mode = 2;
    run_.transfer_file = directory_.Path("AERV0001.TMC");
    // Input and volume size are both 20000, so the whole content goes as one volume.
    run_.header_data_length = header_data_.size();
    run_.input_size = 20000;
    run_.volume_size = 20000;
    run_.record.fill(' ');
  }

  // The peer's side of a send: checks the opening, answers it, collects the
  // chunks and ends the session.
  void Serve() {
    // A failing ASSERT here returns from Serve only, not from the test body.
    int peer = listener_.Accept();
    ASSERT_GE(peer, 0);
    FrameHeader header;
    Bytes payload;
    ASSERT_TRUE(ReadFrame(peer, header, payload));
    // The opening is frame 111 with status 1. Its payload is 256 bytes, the first 128 being the
    // file's '*' bytes, followed by the enciphered header data.
    EXPECT_EQ(header.code, 111);
    EXPECT_EQ(header.status, 1);
    ASSERT_EQ(payload.size(), 256 + enciphered_header_.size());
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 128), Bytes(128, '*'));
    EXPECT_EQ(Bytes(payload.begin() + 256, payload.end()), enciphered_header_);

    // 264 is what the 256-byte record pads to. The answer holds head_ and the protocol 00001234 at
    // offset 154, and is enciphered over its first 256 bytes.
    Bytes answer(264, ' ');
    std::copy(head_.begin(), head_.end(), answer.begin());
    std::string_view protocol = "00001234";
    std::copy(protocol.begin(), protocol.end(), answer.begin() + 154);
    TdesOneShot(0, answer, answer, 256, state_.logon.session_key, std::span(state_.logon.session_key).first<8>());
    EXPECT_TRUE(WriteFrame(peer, {112, 0, 0, 0}, answer));

    // Each 120 frame is a content chunk, recorded and acknowledged with 121; frame 190 ends the
    // send and is answered with 191.
    while (ReadFrame(peer, header, payload)) {
      if (header.code == 190) {
        EXPECT_TRUE(WriteFrame(peer, {191, 0, 0, 0}));
        break;
      }
      EXPECT_EQ(header.code, 120);
      chunk_sizes_.push_back(payload.size());
      received_.insert(received_.end(), payload.begin(), payload.end());
      EXPECT_TRUE(WriteFrame(peer, {121, 0, 0, 0}));
    }
    ::close(peer);
  }

  LoopbackListener listener_;
  ScratchDirectory directory_;
  RunState state_;
  RoutineRun run_;
  std::array<char, 96> head_{};
  std::string header_data_;
  Bytes content_, enciphered_header_, received_;
  std::vector<std::size_t> chunk_sizes_;
};

// 20000 bytes go as 8192 + 8192 + 3616. The content is sent as stored, so the peer's bytes equal
// content_, and the protocol from the answer lands in the record's transaction field.
TEST_F(InProcessSession, ContentGoesInChunksOfTheBufferSize) {
  std::thread server([this] { Serve(); });
  int result = RunSession(state_, run_);
  server.join();
  EXPECT_EQ(result, kSessionDone);
  EXPECT_EQ(received_, content_);
  EXPECT_EQ(chunk_sizes_, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_EQ(FieldOf(run_.record, kRecTransaction), "00001234");
  EXPECT_EQ(state_.last_status, 0);
  // The last frame the client read is the 191 that ended the send.
  EXPECT_EQ(run_.messages.header.code, 191);
}

// Both failures come before any connection, so no peer thread is started. The detail is ENOENT for
// a missing file and 96, the length of head_, for a 50-byte file.
TEST_F(InProcessSession, MissingOrShortTransferFileFailsBeforeConnecting) {
  run_.transfer_file = directory_.Path("none.TMC");
  EXPECT_EQ(RunSession(state_, run_), kSessionLocalFailure);
  EXPECT_EQ(state_.last_status, kStatusTransferFile);
  EXPECT_EQ(state_.last_detail, ENOENT);

  std::ofstream(directory_.Path("short.TMC")) << std::string(50, ' ');
  run_.transfer_file = directory_.Path("short.TMC");
  EXPECT_EQ(RunSession(state_, run_), kSessionLocalFailure);
  EXPECT_EQ(state_.last_detail, 96);
}

// One logon session whose opening the peer answers with `reply`.
struct OpeningCase {
  const char* name;
  // The key is passed in so a reply can be enciphered the way the client expects.
  std::function<Bytes(const SessionKey&, FrameHeader&)> reply;  // sets the header, returns the payload
  int result;
  std::int32_t status;
  std::int32_t detail;
};

// Pads a copy to PaddedLength and enciphers its original length with the key and the key's first 8
// bytes, as SetUp does for the header data.
Bytes Enciphered(Bytes plain, const SessionKey& key) {
  std::size_t length = plain.size();
  plain.resize(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(length))));
  TdesOneShot(0, plain, plain, length, key, std::span(key).first<8>());
  return plain;
}

TEST_F(InProcessSession, AnswersToTheOpening) {
  // What the server must give back: the record as the client prepared it.
  run_.operation = 62;
  run_.compression_mode = 1;
  run_.transfer_file.clear();
  std::copy(head_.begin(), head_.end(), run_.record.begin());
  const ControlRecord prepared = run_.record;
  // answer(data, changed_at) echoes prepared, fills data bytes of 'd' after the 256-byte record,
  // sets byte changed_at to 'x' when it is not 0, and enciphers the lot. prepared is captured by
  // reference and lives until the test ends.
  auto answer = [&](std::size_t data, std::size_t changed_at) {
    return [&prepared, data, changed_at](const SessionKey& key, FrameHeader& header) {
      header = {112, 0, 0, 0};
      Bytes plain(prepared.begin(), prepared.end());
      plain.resize(256 + data, 'd');
      if (changed_at > 0) plain[changed_at] = 'x';
      return Enciphered(plain, key);
    };
  };
  // 1024 data bytes pass and 1025 fail with detail 1281, which is 256 + 1025. A record altered at
  // 18 fails with detail 0, and 200 bytes fail with detail 208. Code 150 fails with 150 as detail.
  // A 191 reply hands its status and detail to the run, and 71 counts as a reservation.
  const OpeningCase cases[] = {
      {"answer with 1024 bytes of data", answer(1024, 0), kSessionDone, 0, 0},
      {"answer data over 1024 bytes", answer(1025, 0), kSessionFailed, kStatusCipherOrAnswer, 1281},
      {"record changed at 18", answer(0, 18), kSessionFailed, kStatusCipherOrAnswer, 0},
      {"answer shorter than a record",
       [](const SessionKey& key, FrameHeader& header) {
         header = {112, 0, 0, 0};
         return Enciphered(Bytes(200, ' '), key);
       },
       kSessionFailed, kStatusCipherOrAnswer, 208},
      {"unexpected code",
       [](const SessionKey&, FrameHeader& header) {
         header = {150, 0, 0, 0};
         return Bytes(40, 0);
       },
       kSessionFailed, kStatusUnexpectedCode, 150},
      {"refusal with a long text",
       [](const SessionKey&, FrameHeader& header) {
         header = {191, 61, 0, 4};
         return Bytes(6000, 'T');
       },
       kSessionFailed, 61, 4},
      {"reservation",
       [](const SessionKey&, FrameHeader& header) {
         header = {191, 71, 0, 0};
         return Bytes();
       },
       kSessionReservation, 71, 0},
  };
  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A run writes into the record, so each case restores the prepared one first.
    run_.record = prepared;
    // The peer accepts one connection, replies only once the opening has arrived, then closes; the
    // thread is joined before the next case reuses the listener.
    std::thread peer([&] {
      int descriptor = listener_.Accept();
      FrameHeader header;
      Bytes payload;
      if (ReadFrame(descriptor, header, payload)) {
        Bytes reply = c.reply(state_.logon.session_key, header);
        EXPECT_TRUE(WriteFrame(descriptor, header, reply));
      }
      ::close(descriptor);
    });
    int result = RunSession(state_, run_);
    peer.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(state_.last_status, c.status);
    EXPECT_EQ(state_.last_detail, c.detail);
  }
}

// The reply's header declares 2147483647 payload bytes while only 4000 follow; the client fails
// the receive and reports the declared length as the detail.
TEST_F(InProcessSession, DeclaredLengthBeyondTheBufferIsAReceiveFailure) {
  run_.operation = 62;
  run_.transfer_file.clear();
  std::thread peer([&] {
    int descriptor = listener_.Accept();
    FrameHeader header;
    Bytes payload;
    if (ReadFrame(descriptor, header, payload)) {
      Bytes frame(kFrameHeaderSize);
      EncodeFrameHeader(std::span(frame).first<kFrameHeaderSize>(), {112, 0, 2147483647, 0});
      frame.resize(4000, 'g');
      // The write's result is ignored, since the client may already have closed.
      [[maybe_unused]] ssize_t n = ::write(descriptor, frame.data(), frame.size());
    }
    ::close(descriptor);
  });
  EXPECT_EQ(RunSession(state_, run_), kSessionFailed);
  peer.join();
  EXPECT_EQ(state_.last_status, kStatusReceiveFailed);
  EXPECT_EQ(state_.last_detail, 2147483647);
}

}  // namespace
