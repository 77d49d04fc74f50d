// The server on a loopback port in its own thread, and a bare client for it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "server/listener.h"
#include "server_fixture.h"

// Keeps a Listener running on its own thread for the life of the object. The constructor asks for
// port 0, so the system picks a free loopback port, which port() reports. The destructor writes
// one byte to the pipe whose read end was handed to Run as its stop descriptor, then joins the
// thread. It closes both ends only after the join, so the descriptor stays open for as long as the
// thread can still watch it.
class RunningServer {
 public:
  RunningServer(const ServerContext& context, TraceLog& trace, int max_connections = 32) {
    EXPECT_EQ(pipe2(stop_, O_CLOEXEC), 0);
    ListenerSettings settings;
    settings.port = 0;
    settings.max_connections = max_connections;
    settings.timeout_seconds = 10;
    std::string error;
    EXPECT_TRUE(listener_.Open(settings, error)) << error;
    // The thread holds context and trace by reference, so both must outlive this object.
    thread_ = std::thread([this, &context, &trace] { listener_.Run(context, trace, stop_[0]); });
  }
  ~RunningServer() {
    const char byte = 0;
    EXPECT_EQ(write(stop_[1], &byte, 1), 1);
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
  }
  int port() const { return listener_.port(); }

 private:
  Listener listener_;
  // Index 0 goes to the server thread and index 1 stays here for the stop byte; -1 until pipe2
  // fills them.
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// A connected socket, closed with the object.
class Client {
 public:
  // A failed connect is recorded as a test failure, but the object still owns the descriptor and
  // closes it.
  explicit Client(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ~Client() { close(fd_); }

  void Send(std::span<const std::uint8_t> bytes) {
    // MSG_NOSIGNAL makes a send on a connection the server has already closed return an error
    // instead of raising SIGPIPE, which would end the whole test binary.
    EXPECT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void SendMessage(const FrameHeader& header, std::span<const std::uint8_t> payload = {}) {
    // The first 16 bytes receive the encoded header and the payload follows, so the frame leaves
    // in one send.
    std::vector<std::uint8_t> bytes(16);
    EncodeFrameHeader(std::span(bytes).first<16>(), header);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    Send(bytes);
  }

  enum class Outcome { kMessage, kClosed, kSilent };
  struct Received {
    Outcome outcome = Outcome::kSilent;
    FrameHeader header;
    std::vector<std::uint8_t> payload;
  };
  // One whole reply, the close of the connection, or nothing within the wait.
  Received Receive(int wait_ms = 5000) {
    Received received;
    std::vector<std::uint8_t> bytes;
    // The header is read first, then its length field sets the size of the whole frame, header
    // included. For example, a length of 40 gives 24 payload bytes. A length of 16 or less ends
    // the loop at once with an empty payload.
    std::size_t wanted = 16;
    while (bytes.size() < wanted) {
      pollfd waiting{fd_, POLLIN, 0};
      // Each poll waits up to wait_ms afresh, so a frame that arrives in several pieces can take
      // longer in total. A poll error is not 0 and falls through to recv.
      if (poll(&waiting, 1, wait_ms) == 0) return received;
      std::uint8_t buffer[4096];
      // Reads no more than the rest of the current frame, so the bytes of a following reply stay
      // in the socket for the next Receive.
      const ssize_t count = recv(fd_, buffer, std::min(sizeof buffer, wanted - bytes.size()), 0);
      // Both an orderly close (0) and a read error count as closed.
      if (count <= 0) {
        received.outcome = Outcome::kClosed;
        return received;
      }
      bytes.insert(bytes.end(), buffer, buffer + count);
      // Runs exactly once, when the 16th byte arrives, and swaps the header size for the frame
      // length.
      if (bytes.size() == 16) {
        received.header = DecodeFrameHeader(std::span(bytes).first<16>());
        wanted = static_cast<std::size_t>(received.header.length);
      }
    }
    received.outcome = Outcome::kMessage;
    received.payload.assign(bytes.begin() + 16, bytes.end());
    return received;
  }

 private:
  int fd_;
};
