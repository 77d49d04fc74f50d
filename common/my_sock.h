// CMySock: the TCP connection of one session. It creates and binds an IPv4
// socket, resolves and connects to the server, sends with a bounded retry
// while the network stack is busy, receives with a time-out, reports the
// peer's address and closes. Failures are results plus the last-error field,
// which holds the error numbers the callers' message tables know: 10022 for a
// name that does not resolve, 10035 for a send that would block, -1 for a call
// in the wrong state, the system's errno otherwise.
#pragma once

#include <span>
#include <string>
#include <string_view>

inline constexpr int kSockStream = 1;

inline constexpr int kSockErrorWrongState = -1;
inline constexpr int kSockErrorInvalid = 10022;     // an address or name that cannot be used
inline constexpr int kSockErrorWouldBlock = 10035;  // the network stack is busy

inline constexpr int kSockDefaultTimeout = 300;  // seconds, kept as 301

class CMySock {
 public:
  // States.
  static constexpr int kNoSocket = 0;
  static constexpr int kBound = 1;
  static constexpr int kConnected = 2;

  CMySock();
  ~CMySock();
  CMySock(const CMySock&) = delete;
  CMySock& operator=(const CMySock&) = delete;

  // Creates an IPv4 socket of the type (kSockStream) and binds it to the
  // port (0: the system's choice) and the dotted local address (empty: any).
  // 1 created and bound, 0 failed.
  int Create(int port = 0, int type = kSockStream, int unused = 0, std::string_view address = {});
  // Connects to a dotted address or a host name (its first IPv4 address).
  // 1 connected, 0 failed.
  int Connect(std::string_view host, int port);
  // One send of all the bytes, retried every retry pause while the stack is
  // busy, at most retry-limit times. The count sent (possibly fewer), or -1.
  int Send(std::span<const unsigned char> bytes, int flags = 0);
  // Waits up to the time-out for data, then one read. The count read; 0 on
  // time-out or when the peer closed; -1 on error.
  int Receive(std::span<unsigned char> buffer, int flags = 0);
  // The peer's dotted address and its host name ("*" when it does not
  // resolve back); either may be absent. 1 or 0.
  int GetPeerName(std::string* address, std::string* host_name);
  int GetLastError() const { return last_error_; }
  // n > 0 waits n + 1 seconds; 0 waits without limit; n < 0 waits 300.
  void SetTimeout(int seconds);
  // 1 closed, 0 failed (also when there is no socket).
  int Close();

  int State() const { return state_; }
  int TimeoutSeconds() const { return has_timeout_ ? timeout_seconds_ : 0; }

 private:
  int socket_ = -1;
  int retry_limit_ = 120;
  int retry_pause_ms_ = 1000;
  int state_ = kNoSocket;
  int last_error_ = 0;
  int timeout_seconds_ = 0;
  bool has_timeout_ = false;
};

// The local machine's name and first IPv4 address. The name is host_name's
// value when it is given, does not begin with "*" and length is negative;
// otherwise the machine's own name, which is copied into host_name when one
// is given (at most length characters, 254 for 0). 0, -1 when the name does
// not resolve, or the error of reading the machine's name.
int GetLocalHostAddress(std::string* address, std::string* host_name, int length);
