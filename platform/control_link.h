// The control link: a local socket through which a controlling program drives
// the console program. Each write is one message and each read takes one
// whole message (SOCK_SEQPACKET). The controlling program creates the link and
// listens; the console program connects to an existing link only.
//
// A link name without "/" names a socket in the runtime directory
// ($XDG_RUNTIME_DIR, else /tmp); a name with "/" is the socket's path. Both
// ends accept only a peer of the same user (or root). Error results are the
// system's errno values.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The socket path of a link name. 0, or ENAMETOOLONG when the path does not
// fit a socket address, or EINVAL for an empty name.
int ControlLinkPath(std::string_view name, std::string& path);

// One connected end of a link; closed when destroyed.
class ControlLinkConnection {
 public:
  ControlLinkConnection() = default;
  explicit ControlLinkConnection(int descriptor) : descriptor_(descriptor) {}
  ControlLinkConnection(ControlLinkConnection&& other) noexcept;
  ControlLinkConnection& operator=(ControlLinkConnection&& other) noexcept;
  ControlLinkConnection(const ControlLinkConnection&) = delete;
  ControlLinkConnection& operator=(const ControlLinkConnection&) = delete;
  ~ControlLinkConnection();

  bool IsOpen() const { return descriptor_ >= 0; }
  void Close();

  // Writes message as one message. Returns the bytes written (all of them), or
  // minus errno (EPIPE when the peer is gone; never raises SIGPIPE).
  int Send(std::string_view message);

  // Reads one message into buffer, waiting up to timeout_ms (negative: without
  // limit). Returns its length, 0 when the peer closed the link, or minus
  // errno: ETIMEDOUT, or EMSGSIZE when the message was longer than buffer (it
  // is then dropped).
  int Receive(std::span<char> buffer, int timeout_ms = -1);

 private:
  int descriptor_ = -1;
};

// Connects to the existing link of that name. 0 or errno: ENOENT when no link
// of that name exists, ECONNREFUSED when nobody listens on it, ENAMETOOLONG,
// EACCES when another user holds it.
int ConnectControlLink(std::string_view name, ControlLinkConnection& connection);

// The listening end of a link; closed and its socket file removed when
// destroyed. The link is held by a lock on the file "<socket path>.lock".
class ControlLinkListener {
 public:
  ControlLinkListener() = default;
  ControlLinkListener(ControlLinkListener&& other) noexcept;
  ControlLinkListener& operator=(ControlLinkListener&& other) noexcept;
  ControlLinkListener(const ControlLinkListener&) = delete;
  ControlLinkListener& operator=(const ControlLinkListener&) = delete;
  ~ControlLinkListener();

  // Creates the link (socket file mode 0600). A leftover socket file of a
  // listener that has ended is replaced. 0 or errno: EADDRINUSE when another
  // listener holds the link or the path is not a socket, ENAMETOOLONG, EINVAL.
  int Create(std::string_view name);

  // Waits up to timeout_ms (negative: without limit) for the console program.
  // 0 or errno (ETIMEDOUT). Connections of other users are refused and the
  // wait goes on.
  int Accept(ControlLinkConnection& connection, int timeout_ms);

  // Closes the link and removes its socket file.
  void Close();

  bool IsOpen() const { return descriptor_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int descriptor_ = -1;
  int lock_ = -1;
  std::string path_;
};
