// The control link over Unix domain sockets of type SOCK_SEQPACKET.
#include "platform/control_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Uses XDG_RUNTIME_DIR only when it is absolute; otherwise it falls back to "/tmp". The view
// points into the environment.
std::string_view RuntimeDirectory() {
  const char* directory = std::getenv("XDG_RUNTIME_DIR");
  return directory != nullptr && directory[0] == '/' ? directory : "/tmp";
}

// ControlLinkPath has already made the path shorter than sun_path. The zeroed address therefore
// keeps at least one terminating NUL after the copy.
int FillAddress(std::string_view name, sockaddr_un& address) {
  std::string path;
  if (int error = ControlLinkPath(name, path)) return error;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return 0;
}

// Sets the descriptor to -1, so a second call closes nothing.
void CloseDescriptor(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// The peer must run as the same user as we do, or as root: the link carries
// argument lines that may hold a password.
bool PeerIsTrusted(int descriptor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // If the credentials cannot be read, the peer counts as not trusted.
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid() || peer.uid == 0;
}

// poll() on one descriptor, resumed after signals. 1 ready, 0 timed out, -1 error.
int WaitReadable(int descriptor, int timeout_ms) {
  // A negative timeout waits without limit and the deadline goes unused. After a signal the wait
  // resumes with only the time left, so signals never stretch the total wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd entry{descriptor, POLLIN, 0};
    int ready = ::poll(&entry, 1, timeout_ms);
    if (ready >= 0) return ready;
    if (errno != EINTR) return -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
  }
}

}  // namespace

// A name without "/" goes into the runtime directory, so "ctl" with XDG_RUNTIME_DIR=/run/user/1000
// becomes "/run/user/1000/ctl". A name with "/" is used as given. Returns 0 or a positive errno.
int ControlLinkPath(std::string_view name, std::string& path) {
  path.clear();
  if (name.empty() || name.find('\0') != std::string_view::npos) return EINVAL;
  if (name.find('/') == std::string_view::npos) {
    path.assign(RuntimeDirectory());
    // back() has a character to read: the runtime directory always starts with "/".
    if (path.back() != '/') path.push_back('/');
  }
  path.append(name);
  // The path must leave room for the terminating NUL in sun_path.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    path.clear();
    return ENAMETOOLONG;
  }
  return 0;
}

// The moved-from object holds -1, so its destructor closes nothing.
ControlLinkConnection::ControlLinkConnection(ControlLinkConnection&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ControlLinkConnection& ControlLinkConnection::operator=(ControlLinkConnection&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ControlLinkConnection::~ControlLinkConnection() { Close(); }

void ControlLinkConnection::Close() { CloseDescriptor(descriptor_); }

// Returns the bytes sent or a negative errno. With MSG_NOSIGNAL a closed peer gives -EPIPE instead
// of raising SIGPIPE.
int ControlLinkConnection::Send(std::string_view message) {
  if (descriptor_ < 0) return -EBADF;
  for (;;) {
    ssize_t sent = ::send(descriptor_, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno != EINTR) return -errno;
  }
}

// Returns the length of one message, or 0 when the peer has closed or reset the link. It returns
// -ETIMEDOUT when nothing arrives in time, or -EMSGSIZE when the message did not fit the buffer.
int ControlLinkConnection::Receive(std::span<char> buffer, int timeout_ms) {
  if (descriptor_ < 0) return -EBADF;
  int ready = WaitReadable(descriptor_, timeout_ms);
  if (ready < 0) return -errno;
  if (ready == 0) return -ETIMEDOUT;
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  for (;;) {
    ssize_t received = ::recvmsg(descriptor_, &message, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received < 0) return errno == ECONNRESET ? 0 : -errno;
    if (message.msg_flags & MSG_TRUNC) return -EMSGSIZE;
    return static_cast<int>(received);
  }
}

// Returns 0 or a positive errno. The connection is closed first, so on any failure it stays
// closed. The RAII holder "opened" closes the socket on every early return.
int ConnectControlLink(std::string_view name, ControlLinkConnection& connection) {
  connection.Close();
  sockaddr_un address{};
  if (int error = FillAddress(name, address)) return error;
  int descriptor = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return errno;
  ControlLinkConnection opened(descriptor);
  int result;
  do result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (result != 0 && errno == EINTR);
  if (result != 0) return errno;
  // An untrusted peer is refused before the caller can send anything over the link.
  if (!PeerIsTrusted(descriptor)) return EACCES;
  connection = std::move(opened);
  return 0;
}

ControlLinkListener::ControlLinkListener(ControlLinkListener&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      lock_(std::exchange(other.lock_, -1)),
      path_(std::move(other.path_)) {
  other.path_.clear();
}

ControlLinkListener& ControlLinkListener::operator=(ControlLinkListener&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    lock_ = std::exchange(other.lock_, -1);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

ControlLinkListener::~ControlLinkListener() { Close(); }

// Removes the files only when this listener owns a bound socket. It removes them before closing
// the lock descriptor, so the lock is still held while they go.
void ControlLinkListener::Close() {
  if (descriptor_ >= 0) {
    ::unlink(path_.c_str());
    ::unlink((path_ + ".lock").c_str());
  }
  CloseDescriptor(descriptor_);
  CloseDescriptor(lock_);
  path_.clear();
}

int ControlLinkListener::Create(std::string_view name) {
  Close();
  sockaddr_un address{};
  if (int error = FillAddress(name, address)) return error;
  // sun_path is NUL-terminated, see FillAddress.
  const std::string path = address.sun_path;

  // The link belongs to whoever holds the lock on "<path>.lock". A socket file
  // without a lock holder was left by a controller that ended without removing
  // it, and is replaced. (Connecting to find out whether a link is live would
  // leave a dead connection in the live controller's queue.)
  const std::string lock_path = path + ".lock";
  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return errno;
  struct stat locked {};
  struct stat named {};
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    // The lock is non-blocking: a live listener makes this fail at once with EADDRINUSE.
    int error = errno == EWOULDBLOCK ? EADDRINUSE : errno;
    ::close(lock);
    return error;
  }
  // A lock file removed and created again meanwhile means another listener
  // is taking the link.
  if (::fstat(lock, &locked) != 0 || ::stat(lock_path.c_str(), &named) != 0 || locked.st_ino != named.st_ino ||
      locked.st_dev != named.st_dev) {
    ::close(lock);
    return EADDRINUSE;
  }
  // After the lock is taken, every failure removes the lock file again and releases the lock.
  auto give_up = [&](int error) {
    ::unlink(lock_path.c_str());
    ::close(lock);
    return error;
  };
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    // A stale socket is removed so that bind can reuse the name. Anything else at the path is left
    // alone.
    if (!S_ISSOCK(status.st_mode)) return give_up(EADDRINUSE);
    ::unlink(path.c_str());
  }

  int descriptor = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return give_up(errno);
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(descriptor);
    return give_up(error);
  }
  // Mode 0600 keeps other users from connecting through the file; the peer check still applies to
  // root.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(descriptor, 4) != 0) {
    int error = errno;
    ::close(descriptor);
    ::unlink(path.c_str());
    return give_up(error);
  }
  // The listener keeps the lock descriptor open, and so holds the lock, until Close.
  descriptor_ = descriptor;
  lock_ = lock;
  path_ = path;
  return 0;
}

// Returns 0 or a positive errno, with ETIMEDOUT after timeout_ms in total. A negative timeout
// waits without limit.
int ControlLinkListener::Accept(ControlLinkConnection& connection, int timeout_ms) {
  connection.Close();
  if (descriptor_ < 0) return EBADF;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = timeout_ms;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int ready = WaitReadable(descriptor_, wait_ms);
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int accepted = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      // These errors leave the listener usable: the connection went away between poll and accept,
      // or a signal came.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return errno;
    }
    ControlLinkConnection opened(accepted);
    // An untrusted peer's socket is closed when "opened" goes out of scope. The loop then waits
    // for another peer within the time left.
    if (PeerIsTrusted(accepted)) {
      connection = std::move(opened);
      return 0;
    }
  }
}
