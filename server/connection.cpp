// The read-answer loop of one connection over a POSIX socket.
#include "server/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "server/frame_assembler.h"
#include "server/session.h"

namespace {

// kClosed covers both the peer's orderly close and a failed poll or recv. kBadLength means the
// assembler refused the announced length.
enum class ReadResult { kFrame, kClosed, kTimedOut, kBadLength };

// The whole frame must come within the time-out, not only each of its
// bytes: a client that trickles a byte now and then keeps no place for long.
ReadResult ReadFrame(int fd, FrameAssembler& frames, int timeout_seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    // The time left is recomputed on each pass, so EINTR retries and partial reads all draw on one
    // budget. For example, with a 300-second limit and 299.5 s spent, poll gets 500 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadResult::kTimedOut;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return ReadResult::kTimedOut;
    if (ready < 0) return ReadResult::kClosed;
    const std::span<std::uint8_t> space = frames.Space();
    const ssize_t count = recv(fd, space.data(), space.size(), 0);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 is the peer's orderly close. Any error other than EINTR also ends the
    // connection.
    if (count <= 0) return ReadResult::kClosed;
    switch (frames.Commit(static_cast<std::size_t>(count))) {
      case FrameProgress::kNeedMore:
        break;
      case FrameProgress::kComplete:
        return ReadResult::kFrame;
      case FrameProgress::kBadLength:
        return ReadResult::kBadLength;
    }
  }
}

// Header and payload in one call, repeated until every byte went out.
bool WriteReply(int fd, const Reply& reply) {
  std::array<std::uint8_t, kFrameHeaderSize> header{};
  EncodeFrameHeader(header, reply.header);
  std::array<iovec, 2> parts = {iovec{header.data(), header.size()},
                                iovec{const_cast<std::uint8_t*>(reply.payload.data()), reply.payload.size()}};
  std::size_t first = 0;
  while (first < parts.size()) {
    msghdr message{};
    message.msg_iov = parts.data() + first;
    message.msg_iovlen = parts.size() - first;
    // MSG_NOSIGNAL makes a peer that already closed give an error instead of raising SIGPIPE. A
    // zero count is treated as failure so the loop cannot spin.
    const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    auto left = static_cast<std::size_t>(sent);
    while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (first < parts.size()) {
      parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

}  // namespace

void ServeConnection(int fd, const ConnectionSettings& settings, const ServerContext& context, TraceLog& trace) {
  const unsigned number = settings.number;
  const FailureSwitches none;
  // A faulty_connection of zero means every connection. Otherwise only the connection with that
  // number gets the switches, and the others get defaults that trigger nothing.
  const bool faulty = context.switches.faulty_connection == 0 ||
                      static_cast<unsigned>(context.switches.faulty_connection) == number;
  const FailureSwitches& switches = faulty ? context.switches : none;
  trace.Event(number, "connection from " + settings.peer);
  timeval send_limit{settings.timeout_seconds, 0};
  // Bounds each blocking sendmsg in WriteReply by the same time-out that limits reads.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);

  // Ended before the connection's last trace line, so that whoever reads
  // that line finds what the session left (a send's volume) put away.
  std::optional<Session> session(std::in_place, context, settings.peer);
  FrameAssembler frames;
  int count = 0;
  bool silent = false;
  std::string ending = "closed";
  if (switches.close_after == 0) {
    ending = "closed on accepting (switch)";
  } else {
    for (;;) {
      const ReadResult read = ReadFrame(fd, frames, settings.timeout_seconds);
      if (read == ReadResult::kTimedOut) {
        ending = "closed: time-out";
        break;
      }
      if (read == ReadResult::kBadLength) {
        // The assembler still holds the refused header, so its length can be named.
        ending = "closed: length " + std::to_string(frames.header().length) + " refused";
        break;
      }
      if (read == ReadResult::kClosed) break;
      ++count;
      trace.Message(number, true, frames.header());
      // The check comes before Handle, so message N is traced as received but never reaches the
      // session.
      if (switches.close_after > 0 && count >= switches.close_after) {
        ending = "closed unanswered at message " + std::to_string(count) + " (switch)";
        break;
      }
      // Silence stays on once set. Later frames are still read and traced, then dropped unhandled.
      if (switches.silent_after > 0 && count >= switches.silent_after) silent = true;
      if (silent) {
        frames.Reset();
        continue;
      }
      Reply reply = session->Handle(frames.header(), frames.payload());
      frames.Reset();
      if (reply.send) {
        // The substitution happens after Handle, so only the code written and traced changes.
        if (switches.wrong_code != 0 && count == switches.wrong_code_at) reply.header.code = switches.wrong_code;
        // A closing reply sets ended before it is written, so a waiter learns of the end no later
        // than the client gets the last answer.
        if (reply.close && settings.ended) *settings.ended = true;
        if (!WriteReply(fd, reply)) {
          ending = "closed: the reply could not be sent";
          break;
        }
        trace.Message(number, false, reply.header);
      }
      if (reply.close) break;
    }
  }
  // Covers every other way out, including time-outs, refused lengths, switch closes and a close
  // right after accepting.
  if (settings.ended) *settings.ended = true;
  shutdown(fd, SHUT_RDWR);
  // Runs on every path, even when no message reached the session.
  session->RecordEnd();
  session.reset();
  trace.Event(number, ending);
}
