// The message layer of a session: one transmission buffer, the header of
// the message last built or received, the sequence counter, the session
// flags, and the sending and receiving of one framed message over the
// session's socket. The client sends one message, then waits for exactly one
// reply; the reply to code c is c + 1, except that 191 may end the exchange
// at any point. Any transport failure sets the failed flag, after which both
// operations do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "protocol/frame.h"

class CMySock;

// The steps a trace is told about. With kTraceWaiting the header's code is
// the expected code.
enum class TraceStep { kSending, kSent, kWaiting, kReceived };
// Returns a negative value when the operator chose to interrupt.
using MessageTrace = std::function<int(TraceStep step, const FrameHeader& header)>;

struct MessageState {
  std::vector<unsigned char> buffer;  // header in the first 16 bytes, payload after
  std::size_t capacity = 0;           // bytes of buffer in use: chunk size + 16, at most buffer.size()
  FrameHeader header;                 // before SendMessage, header.length is the payload length
  std::int32_t counter = 0;           // code of the last regular message sent; the reply is counter + 1
  bool started = false;
  bool past_opening = false;
  bool failed = false;
  CMySock* socket = nullptr;
  MessageTrace trace;  // empty: no trace

  std::span<unsigned char> Payload() { return std::span(buffer).subspan(kFrameHeaderSize, PayloadCapacity()); }
  std::size_t PayloadCapacity() const { return capacity > kFrameHeaderSize ? capacity - kFrameHeaderSize : 0; }
  // The payload of the message last received.
  std::span<const unsigned char> ReceivedPayload() const;
};

// Allocates the buffer for chunks of chunk_size bytes (capacity chunk_size +
// 16). False when the memory is not there.
bool AllocateMessageBuffer(MessageState& state, std::size_t chunk_size);
// A fresh session on the same buffer: flags, header and counter cleared,
// started set, the socket and the trace given.
void StartMessageSession(MessageState& state, CMySock& socket, MessageTrace trace);

// Sends the message built in the buffer: header.length goes from the payload
// length to the total. True when every byte went out and the message is not
// an abandon (190 with a non-zero status). A short send: failed, status 124,
// detail the socket error or 0 for a partial send. A payload longer than the
// buffer holds is not sent and fails the same way with detail 0.
bool SendMessage(MessageState& state);

// Waits for one message and adopts its header. True when a complete frame
// arrived. A read error, the peer's close or the receive time-out: failed,
// status 126, detail the socket error or 0. A declared length below 16 or
// above the capacity fails the same way with the declared length as detail;
// no byte past the capacity is ever read, and no byte of a following message.
bool ReceiveMessage(MessageState& state);

// Code and counter 190 with the status and detail, no payload. With status 0
// nothing goes out now: the session's regular loop sends it next and expects
// 191. Otherwise, unless the session already failed, the bare 190 goes out at
// once and the session is failed.
void SendEndOfTransfer(MessageState& state, std::int32_t status, std::int32_t detail);
