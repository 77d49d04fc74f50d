// A connected pair for the message-layer tests: a CMySock client and the
// plain descriptor of the server's end, on the loopback interface.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <span>
#include <stdexcept>
#include <vector>

#include "common/my_sock.h"
#include "protocol/frame.h"

// A listening socket on 127.0.0.1 and a port the system chose.
class LoopbackListener {
 public:
  LoopbackListener() {
    descriptor_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(descriptor_, 4) != 0 || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("listener");
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { Close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  int Accept() { return ::accept(descriptor_, nullptr, nullptr); }
  void Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_ = -1;
  int port_ = 0;
};

struct LoopbackPair {
  LoopbackListener listener;
  CMySock client;
  int server = -1;

  LoopbackPair() {
    if (!client.Create() || !client.Connect("127.0.0.1", listener.port())) throw std::runtime_error("connect");
    server = listener.Accept();
    if (server < 0) throw std::runtime_error("accept");
  }
  ~LoopbackPair() { CloseServer(); }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  void Write(std::span<const unsigned char> bytes) const {
    if (::write(server, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write");
  }
  void CloseServer() {
    if (server >= 0) ::close(server);
    server = -1;
  }
};

// Reads exactly out.size() bytes; false when the connection ended first.
inline bool ReadAll(int descriptor, std::span<unsigned char> out) {
  for (std::size_t got = 0; got < out.size();) {
    ssize_t n = ::read(descriptor, out.data() + got, out.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// One frame to the client, its length filled in, for a scripted peer; false
// when it did not all go (the client may have left).
inline bool WriteFrame(int descriptor, FrameHeader header, std::span<const unsigned char> payload = {}) {
  header.length = static_cast<std::int32_t>(kFrameHeaderSize + payload.size());
  std::vector<unsigned char> bytes(kFrameHeaderSize);
  EncodeFrameHeader(std::span(bytes).first<kFrameHeaderSize>(), header);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// One frame from the client, for a scripted peer; false when the connection ended.
inline bool ReadFrame(int descriptor, FrameHeader& header, std::vector<unsigned char>& payload) {
  std::array<unsigned char, kFrameHeaderSize> head{};
  if (!ReadAll(descriptor, head)) return false;
  header = DecodeFrameHeader(head);
  payload.assign(static_cast<std::size_t>(header.length) - kFrameHeaderSize, 0);
  return ReadAll(descriptor, payload);
}
