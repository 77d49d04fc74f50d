// The message layer over a real loopback connection: framing, reassembly,
// bounds of the buffer, failures and the trace.
#include "protocol/message_exchange.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "protocol/session_status.h"
#include "tests/protocol/loopback.h"

namespace {

// Builds the bytes of a frame: the encoded header, then payload_size bytes of fill. The header's
// length is taken as given, so callers can declare lengths that do not match the bytes.
std::vector<unsigned char> Frame(FrameHeader header, std::size_t payload_size, unsigned char fill = 0x5A) {
  std::vector<unsigned char> bytes(kFrameHeaderSize + payload_size, fill);
  EncodeFrameHeader(std::span(bytes).first<kFrameHeaderSize>(), header);
  return bytes;
}

// A session state on the pair's client end, with chunks of `chunk` bytes.
MessageState Session(LoopbackPair& pair, std::size_t chunk = 64) {
  MessageState state;
  // A chunk of 64 lets a payload of 64 bytes go out as an 80-byte frame, while a payload of 65 is
  // refused.
  EXPECT_TRUE(AllocateMessageBuffer(state, chunk));
  StartMessageSession(state, pair.client, {});
  // The end-of-transfer test checks that the counter moves from this 130 to 190.
  state.counter = 130;
  return state;
}

std::vector<unsigned char> ReadAvailable(int descriptor) {
  std::vector<unsigned char> bytes(4096);
  // MSG_DONTWAIT takes whatever has arrived without blocking; callers sleep first so that sent
  // bytes have time to arrive.
  ssize_t n = ::recv(descriptor, bytes.data(), bytes.size(), MSG_DONTWAIT);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// Four 32-bit little-endian fields in the order code, status, length, detail; -2 is encoded as FE
// FF FF FF.
TEST(FrameHeader, LittleEndianFieldsInOrder) {
  std::array<unsigned char, kFrameHeaderSize> bytes{};
  EncodeFrameHeader(bytes, {111, 62, 0x01020304, -2});
  const std::array<unsigned char, kFrameHeaderSize> expected = {111, 0, 0, 0, 62, 0, 0, 0,
                                                                4,   3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bytes, expected);
  FrameHeader back = DecodeFrameHeader(bytes);
  EXPECT_EQ(back.code, 111);
  EXPECT_EQ(back.status, 62);
  EXPECT_EQ(back.length, 0x01020304);
  EXPECT_EQ(back.detail, -2);
}

// The caller's length field gives the payload size, and SendMessage turns it into the frame length
// by adding 16: 0 becomes 16, and 64 becomes an 80-byte frame.
TEST(MessageExchange, SendAddsTheHeaderLength) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  state.header = {130, 0, 0, 7};
  ASSERT_TRUE(SendMessage(state));
  EXPECT_EQ(state.header.length, 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAvailable(pair.server), Frame({130, 0, 16, 7}, 0));

  state.header = {120, 0, 64, 0};  // a whole payload of the buffer
  ASSERT_TRUE(SendMessage(state));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAvailable(pair.server).size(), 80u);
}

// A payload of 65 does not fit, so nothing is sent, the state is marked failed, and the status is
// kStatusSendFailed with detail 0.
TEST(MessageExchange, PayloadLargerThanTheBufferIsNotSent) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  state.header = {120, 0, 65, 0};
  EXPECT_FALSE(SendMessage(state));
  EXPECT_TRUE(state.failed);
  EXPECT_EQ(state.header.status, kStatusSendFailed);
  EXPECT_EQ(state.header.detail, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ReadAvailable(pair.server).empty());
}

TEST(MessageExchange, ReplyInSeveralSegmentsIsReassembled) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  std::vector<unsigned char> reply = Frame({131, 0, 16 + 40, 3}, 40);
  std::thread writer([&] {
    // A header cut in two, then the payload in two pieces.
    for (auto [from, to] : {std::pair{0, 5}, {5, 16}, {16, 30}, {30, 56}}) {
      pair.Write(std::span(reply).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  // The receive runs on this thread while the writer runs; join comes before the checks so the
  // thread cannot outlive the pair.
  bool received = ReceiveMessage(state);
  writer.join();
  ASSERT_TRUE(received);
  EXPECT_EQ(state.header.code, 131);
  EXPECT_EQ(state.header.detail, 3);
  EXPECT_EQ(state.ReceivedPayload().size(), 40u);
  EXPECT_EQ(state.ReceivedPayload()[39], 0x5A);
}

// Two frames arrive in one write. Each ReceiveMessage takes one frame's declared length and leaves
// the rest for the next call.
TEST(MessageExchange, OneMessageIsTakenAtATime) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  std::vector<unsigned char> both = Frame({131, 0, 24, 1}, 8, 0x11);
  std::vector<unsigned char> second = Frame({191, 0, 20, 2}, 4, 0x22);
  both.insert(both.end(), second.begin(), second.end());
  pair.Write(both);
  ASSERT_TRUE(ReceiveMessage(state));
  EXPECT_EQ(state.header.code, 131);
  EXPECT_EQ(state.ReceivedPayload().size(), 8u);
  ASSERT_TRUE(ReceiveMessage(state));
  EXPECT_EQ(state.header.code, 191);
  EXPECT_EQ(state.ReceivedPayload()[0], 0x22);
}

TEST(MessageExchange, DeclaredLengthOutsideTheBufferIsAReceiveFailure) {
  struct Case {
    const char* name;
    std::int32_t declared;
  };
  // Each length below 16, zero, negative, or over the capacity of 80 is refused, and the detail
  // carries the declared length.
  for (const Case& c : {Case{"below the header", 15}, Case{"zero", 0}, Case{"negative", -16},
                        Case{"one past the capacity", 81}, Case{"largest length", INT_MAX}}) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    MessageState state = Session(pair);
    state.buffer.assign(200, 0xEE);  // beyond the capacity of 80 nothing may be touched
    // The capacity is set below the buffer's size, so any write past 80 would show as a changed
    // 0xEE byte.
    state.capacity = 80;
    // 100 payload bytes follow, more than any declared length here would need up to the capacity.
    pair.Write(Frame({131, 0, c.declared, 0}, 100, 0x33));
    EXPECT_FALSE(ReceiveMessage(state));
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(state.header.status, kStatusReceiveFailed);
    EXPECT_EQ(state.header.detail, c.declared);
    for (std::size_t i = 80; i < state.buffer.size(); ++i) ASSERT_EQ(state.buffer[i], 0xEE) << i;
  }
}

// Whether the peer closes after 20 of the frame's 40 bytes or the client times out after 10 of
// them, the result is kStatusReceiveFailed with detail 0.
TEST(MessageExchange, CloseOrTimeOutBeforeTheEndIsStatus126WithDetail0) {
  {
    LoopbackPair pair;
    MessageState state = Session(pair);
    const std::vector<unsigned char> frame = Frame({131, 0, 40, 0}, 24);
    pair.Write(std::span(frame).first(20));
    pair.CloseServer();
    EXPECT_FALSE(ReceiveMessage(state));
    EXPECT_EQ(state.header.status, kStatusReceiveFailed);
    EXPECT_EQ(state.header.detail, 0);
  }
  {
    LoopbackPair pair;
    // With a 1-second timeout set on the client, the check below asks for at least 1.9 seconds of
    // waiting before ReceiveMessage fails.
    pair.client.SetTimeout(1);
    MessageState state = Session(pair);
    const std::vector<unsigned char> frame = Frame({131, 0, 40, 0}, 24);
    pair.Write(std::span(frame).first(10));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReceiveMessage(state));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ(state.header.status, kStatusReceiveFailed);
    EXPECT_EQ(state.header.detail, 0);
  }
}

TEST(MessageExchange, SendToAResetPeerIsStatus124WithTheError) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  linger abort{1, 0};  // the peer's close resets the connection
  ASSERT_EQ(::setsockopt(pair.server, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  pair.CloseServer();
  // The pause lets the reset reach the client before it sends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  state.header = {130, 0, 0, 0};
  EXPECT_FALSE(SendMessage(state));
  EXPECT_EQ(state.header.status, kStatusSendFailed);
  // The detail holds the positive error number from the failed send.
  EXPECT_GT(state.header.detail, 0);
  // A failed session moves no further byte.
  EXPECT_FALSE(SendMessage(state));
  EXPECT_FALSE(ReceiveMessage(state));
}

TEST(MessageExchange, EndOfTransfer) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  SendEndOfTransfer(state, 0, 0);  // goes out with the next regular send
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ReadAvailable(pair.server).empty());
  EXPECT_FALSE(state.failed);
  // With status 0, SendEndOfTransfer only sets the counter to 190 and writes nothing itself.
  EXPECT_EQ(state.counter, 190);
  ASSERT_TRUE(SendMessage(state));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The next SendMessage then sends a bare frame with code 190.
  EXPECT_EQ(ReadAvailable(pair.server), Frame({190, 0, 16, 0}, 0));

  SendEndOfTransfer(state, 54, 7);  // abandon: out at once, session failed
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A nonzero status sends the frame at once, carrying that status and detail, and marks the
  // session failed.
  EXPECT_EQ(ReadAvailable(pair.server), Frame({190, 54, 16, 7}, 0));
  EXPECT_TRUE(state.failed);
  EXPECT_EQ(state.header.status, 54);
}

// The trace sees sending, sent, waiting, and received, in that order, with the codes 130, 130,
// 131, 131 recorded. When it returns -1, SendMessage returns false.
TEST(MessageExchange, TraceSeesEveryStepAndMayInterrupt) {
  LoopbackPair pair;
  MessageState state = Session(pair);
  std::vector<std::pair<TraceStep, std::int32_t>> seen;
  bool interrupt = false;
  state.trace = [&](TraceStep step, const FrameHeader& header) {
    seen.emplace_back(step, header.code);
    return interrupt ? -1 : 0;
  };
  state.header = {130, 0, 0, 0};
  ASSERT_TRUE(SendMessage(state));
  pair.Write(Frame({131, 0, 16, 0}, 0));
  ASSERT_TRUE(ReceiveMessage(state));
  using S = TraceStep;
  EXPECT_EQ(seen, (std::vector<std::pair<S, std::int32_t>>{{S::kSending, 130}, {S::kSent, 130}, {S::kWaiting, 131},
                                                           {S::kReceived, 131}}));
  // With interruption on, the second SendMessage fails and its frame is not written.
  interrupt = true;
  state.header = {130, 0, 0, 0};
  EXPECT_FALSE(SendMessage(state));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadAvailable(pair.server).size(), 16u);  // only the first 130 went out
}

}  // namespace
