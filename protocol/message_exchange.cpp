// Sending and receiving one framed message of a session.
#include "protocol/message_exchange.h"

#include <algorithm>
#include <new>

#include "common/my_sock.h"
#include "protocol/session_status.h"

namespace {

// No trace always passes; a negative return means the operator interrupted, and callers then
// return false without setting failed.
bool Traced(MessageState& state, TraceStep step, const FrameHeader& header) {
  return !state.trace || state.trace(step, header) >= 0;
}

// Once failed is set, SendMessage and ReceiveMessage return false at once; status and detail stay
// in the header as the session's verdict.
void Fail(MessageState& state, std::int32_t status, std::int32_t detail) {
  state.failed = true;
  state.header.status = status;
  state.header.detail = detail;
}

// Puts the header into the buffer and sends the whole message; false with
// status 124 when it did not all go out.
bool Transmit(MessageState& state) {
  std::size_t total = static_cast<std::size_t>(state.header.length);
  EncodeFrameHeader(std::span(state.buffer).first<kFrameHeaderSize>(), state.header);
  // Any count short of the total fails; the socket's error becomes the detail only when Send
  // returned a negative value.
  int sent = state.socket->Send(std::span<const unsigned char>(state.buffer).first(total));
  if (sent == static_cast<int>(total)) return true;
  Fail(state, kStatusSendFailed, sent < 0 ? state.socket->GetLastError() : 0);
  return false;
}

// Sets the total length; false (status 124, detail 0) for a payload the
// buffer cannot hold.
bool SetTotalLength(MessageState& state) {
  // On entry header.length holds the payload length: with chunks of 4096 bytes the capacity is
  // 4112, so payloads up to 4096 pass and give a total of 4112.
  std::int32_t payload = state.header.length;
  if (payload < 0 || static_cast<std::size_t>(payload) > state.PayloadCapacity() || state.capacity > state.buffer.size()) {
    Fail(state, kStatusSendFailed, 0);
    return false;
  }
  state.header.length = payload + static_cast<std::int32_t>(kFrameHeaderSize);
  return true;
}

}  // namespace

std::span<const unsigned char> MessageState::ReceivedPayload() const {
  // The declared length minus the header, clamped to the payload capacity; a declared length of 16
  // or less gives an empty span.
  std::size_t length = header.length > static_cast<std::int32_t>(kFrameHeaderSize)
                           ? static_cast<std::size_t>(header.length) - kFrameHeaderSize
                           : 0;
  return std::span(buffer).subspan(kFrameHeaderSize, std::min(length, PayloadCapacity()));
}

bool AllocateMessageBuffer(MessageState& state, std::size_t chunk_size) {
  try {
    state.buffer.assign(chunk_size + kFrameHeaderSize, 0);
  } catch (const std::bad_alloc&) {
    // After a failed allocation the capacity is 0, so a later ReceiveMessage fails with status
    // 126.
    state.buffer.clear();
    state.capacity = 0;
    return false;
  }
  state.capacity = state.buffer.size();
  return true;
}

void StartMessageSession(MessageState& state, CMySock& socket, MessageTrace trace) {
  state.header = {};
  state.counter = 0;
  state.started = true;
  state.past_opening = false;
  state.failed = false;
  // The buffer is kept as it is and its whole size becomes the capacity.
  state.capacity = state.buffer.size();
  state.socket = &socket;
  state.trace = std::move(trace);
}

bool SendMessage(MessageState& state) {
  if (state.failed) return false;
  if (!SetTotalLength(state)) return false;
  if (!Traced(state, TraceStep::kSending, state.header)) return false;
  if (!Transmit(state)) return false;
  // An abandon is transmitted but fails the session, so the caller waits for no reply.
  if (state.header.code == kCodeEndOfTransfer && state.header.status != 0) {
    state.failed = true;
    return false;
  }
  return Traced(state, TraceStep::kSent, state.header);
}

bool ReceiveMessage(MessageState& state) {
  if (state.failed) return false;
  // Only a copy carries the expected code, counter + 1, to the trace; the state's header changes
  // only once a frame arrives.
  FrameHeader waiting = state.header;
  waiting.code = state.counter + 1;
  if (!Traced(state, TraceStep::kWaiting, waiting)) return false;

  const std::size_t capacity = std::min(state.capacity, state.buffer.size());
  if (capacity < kFrameHeaderSize) {
    Fail(state, kStatusReceiveFailed, 0);
    return false;
  }
  // First the header, then exactly the length it declares: no byte past the
  // capacity is read, nor any byte of a later message.
  std::size_t received = 0;
  std::size_t wanted = kFrameHeaderSize;
  bool header_in = false;
  while (received < wanted) {
    // Each read asks only for the bytes still missing, so the first reads stop at 16 bytes and
    // later ones at the declared length.
    int got = state.socket->Receive(std::span(state.buffer).subspan(received, wanted - received));
    if (got <= 0) {
      Fail(state, kStatusReceiveFailed, got < 0 ? state.socket->GetLastError() : 0);
      return false;
    }
    received += static_cast<std::size_t>(got);
    if (!header_in && received >= kFrameHeaderSize) {
      header_in = true;
      state.header = DecodeFrameHeader(std::span<const unsigned char>(state.buffer).first<kFrameHeaderSize>());
      std::int32_t declared = state.header.length;
      // With a capacity of 4112, a declared length of 5000 fails with detail 5000 before any
      // payload byte is read.
      if (declared < static_cast<std::int32_t>(kFrameHeaderSize) || static_cast<std::size_t>(declared) > capacity) {
        Fail(state, kStatusReceiveFailed, declared);
        return false;
      }
      wanted = static_cast<std::size_t>(declared);
    }
  }
  return Traced(state, TraceStep::kReceived, state.header);
}

void SendEndOfTransfer(MessageState& state, std::int32_t status, std::int32_t detail) {
  state.header = {kCodeEndOfTransfer, status, 0, detail};
  // The counter becomes 190, so the reply expected next is 191.
  state.counter = kCodeEndOfTransfer;
  // With status 0 only the header is prepared; a session that has already failed sends nothing
  // more.
  if (status == 0 || state.failed) return;
  // The server is told even when the operator interrupts at the trace.
  if (SetTotalLength(state)) {
    Traced(state, TraceStep::kSending, state.header);
    if (Transmit(state)) Traced(state, TraceStep::kSent, state.header);
  }
  // The session is failed whether or not the bare 190 went out.
  state.failed = true;
}
