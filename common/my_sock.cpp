// CMySock over POSIX sockets, IPv4 only.
#include "common/my_sock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

namespace {

inline constexpr std::size_t kHostNameMax = 254;

// Maps both would-block codes to 10035 and never yields 0, because 0 is what a successful call
// leaves in last_error_.
int LastSystemError() {
  if (errno == EAGAIN || errno == EWOULDBLOCK) return kSockErrorWouldBlock;
  return errno != 0 ? errno : EIO;
}

// The first IPv4 address of a dotted text or a host name; false when neither.
bool ResolveIpv4(const std::string& host, in_addr& address) {
  // A dotted address is used as is, with no lookup; otherwise the first IPv4 result of the
  // resolver is taken.
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

std::string DottedText(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

// Starts with the default time-out, so Receive waits 301 seconds until SetTimeout changes it.
CMySock::CMySock() { SetTimeout(kSockDefaultTimeout); }

CMySock::~CMySock() {
  if (state_ > kNoSocket) Close();
}

int CMySock::Create(int port, int type, int, std::string_view address) {
  if (state_ != kNoSocket) {
    last_error_ = kSockErrorWrongState;
    return 0;
  }
  socket_ = ::socket(AF_INET, type == kSockStream ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (socket_ < 0) {
    last_error_ = LastSystemError();
    return 0;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // An unusable local address or a failed bind closes the descriptor and resets socket_, so the
  // state stays kNoSocket and Create can be called again.
  if (!address.empty() && inet_pton(AF_INET, std::string(address).c_str(), &local.sin_addr) != 1) {
    last_error_ = kSockErrorInvalid;
    ::close(socket_);
    socket_ = -1;
    return 0;
  }
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    last_error_ = LastSystemError();
    ::close(socket_);
    socket_ = -1;
    return 0;
  }
  last_error_ = 0;
  state_ = kBound;
  return 1;
}

int CMySock::Connect(std::string_view host, int port) {
  in_addr address{};
  // The name is resolved before the state is checked, so an unresolvable name reports 10022 even
  // when Create was never called.
  if (!ResolveIpv4(std::string(host), address)) {
    last_error_ = kSockErrorInvalid;
    return 0;
  }
  // Only a bound socket may connect, and after a failure the state stays kBound.
  if (state_ != kBound) {
    last_error_ = kSockErrorWrongState;
    return 0;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  peer.sin_addr = address;
  int result;
  do {
    result = ::connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    last_error_ = LastSystemError();
    return 0;
  }
  last_error_ = 0;
  state_ = kConnected;
  return 1;
}

int CMySock::Send(std::span<const unsigned char> bytes, int flags) {
  if (socket_ < 0) {
    last_error_ = kSockErrorWrongState;
    return -1;
  }
  // With the default limit of 120 and a 1000 ms pause, a busy stack gets at most 121 sends and 120
  // pauses before -1. A partial count is returned as is, so the caller must send the rest.
  for (int attempt = 0;; ++attempt) {
    // A peer that went away gives an error here, never a signal.
    ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;
    last_error_ = LastSystemError();
    if (last_error_ != kSockErrorWouldBlock || attempt >= retry_limit_) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(retry_pause_ms_));
  }
}

int CMySock::Receive(std::span<unsigned char> buffer, int flags) {
  if (socket_ < 0) {
    last_error_ = kSockErrorWrongState;
    return -1;
  }
  pollfd readable{socket_, POLLIN, 0};
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so a wait resumed after EINTR gets only the time left, not a fresh
  // time-out.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds_);
  for (;;) {
    int wait_ms = -1;
    if (has_timeout_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Without a time-out, poll waits without limit (-1); otherwise it waits the remaining
      // milliseconds, at least 0 and clamped to INT_MAX.
      wait_ms = left <= 0 ? 0 : static_cast<int>(left < INT_MAX ? left : INT_MAX);
    }
    int ready = ::poll(&readable, 1, wait_ms);
    if (ready == 0) return 0;  // time-out: no error recorded, like the peer's close
    if (ready < 0) {
      if (errno == EINTR) continue;
      last_error_ = LastSystemError();
      return -1;
    }
    ssize_t got = ::recv(socket_, buffer.data(), buffer.size(), flags);
    if (got >= 0) return static_cast<int>(got);
    if (errno == EINTR) continue;
    last_error_ = LastSystemError();
    return -1;
  }
}

int CMySock::GetPeerName(std::string* address, std::string* host_name) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    last_error_ = LastSystemError();
    return 0;
  }
  if (address != nullptr) *address = DottedText(peer.sin_addr);
  if (host_name != nullptr) {
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD refuses the numeric fallback, so a peer without a reverse name gets "*".
    bool named = getnameinfo(reinterpret_cast<const sockaddr*>(&peer), size, name, sizeof name, nullptr, 0,
                             NI_NAMEREQD) == 0;
    *host_name = named ? name : "*";
  }
  return 1;
}

void CMySock::SetTimeout(int seconds) {
  if (seconds == 0) {
    has_timeout_ = false;
    timeout_seconds_ = 0;
    return;
  }
  if (seconds < 0) seconds = kSockDefaultTimeout;
  has_timeout_ = true;
  // The stored value is one second longer (30 becomes 31), capped so that INT_MAX does not
  // overflow.
  timeout_seconds_ = seconds < INT_MAX ? seconds + 1 : INT_MAX;
}

int CMySock::Close() {
  if (state_ == kNoSocket) {
    last_error_ = kSockErrorWrongState;
    return 0;
  }
  // The descriptor is released whatever close reports.
  int result = ::close(socket_);
  socket_ = -1;
  state_ = kNoSocket;
  if (result != 0) {
    last_error_ = LastSystemError();
    return 0;
  }
  return 1;
}

int GetLocalHostAddress(std::string* address, std::string* host_name, int length) {
  std::string name;
  if (host_name != nullptr && !host_name->empty() && host_name->front() != '*' && length < 0) {
    name = *host_name;
  } else {
    // The zero-filled buffer is one longer than the limit passed to gethostname, so even a
    // truncated name ends in NUL.
    char own[kHostNameMax + 1] = {};
    if (::gethostname(own, kHostNameMax) != 0) return errno != 0 ? errno : EIO;
    name = own;
  }
  in_addr first{};
  if (!ResolveIpv4(name, first)) return -1;
  if (host_name != nullptr && length >= 0) {
    // The own name is copied back cut to length characters, so length 5 turns "server01" into
    // "serve"; 0 means 254.
    std::size_t limit = length == 0 ? kHostNameMax : static_cast<std::size_t>(length);
    *host_name = name.substr(0, limit);
  }
  if (address != nullptr) *address = DottedText(first);
  return 0;
}
