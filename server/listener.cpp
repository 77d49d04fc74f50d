// Accepting clients and keeping the threads that serve them.
#include "server/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "server/connection.h"

namespace {

// How often finished connections are reaped while no client arrives.
constexpr int kReapMilliseconds = 1000;

struct LiveConnection {
  int fd = -1;
  std::atomic<bool> ended{false};  // the client may already be back on a new connection
  std::atomic<bool> done{false};
  std::thread thread;
};

std::string PeerText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

void Finish(LiveConnection& connection) {
  if (connection.thread.joinable()) connection.thread.join();
  close(connection.fd);
}

}  // namespace

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

bool Listener::Open(const ListenerSettings& settings, std::string& error) {
  settings_ = settings;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(settings.port));
  if (settings.port < 0 || settings.port > 65535 ||
      inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr) != 1) {
    error = "bad address " + settings.address + ":" + std::to_string(settings.port);
    return false;
  }
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 64) != 0) {
    error = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

void Listener::Run(const ServerContext& context, TraceLog& trace, int stop_fd) {
  std::list<LiveConnection> live;
  unsigned next_number = 0;
  for (;;) {
    std::array<pollfd, 2> waiting = {pollfd{fd_, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
    const int ready = poll(waiting.data(), waiting.size(), kReapMilliseconds);
    // Reaped before the limit is checked, so a client that left frees its place.
    live.remove_if([](LiveConnection& connection) {
      if (!connection.done) return false;
      Finish(connection);
      return true;
    });
    if (ready < 0 && errno != EINTR) break;
    if (waiting[1].revents != 0) break;
    if (ready <= 0 || (waiting[0].revents & POLLIN) == 0) continue;

    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) continue;
    const unsigned number = ++next_number;
    // A place is held until the session's end is on its way to the client,
    // which may come back before the thread that served it is done; those
    // threads still finishing are limited too.
    const auto in_session = static_cast<std::size_t>(
        std::count_if(live.begin(), live.end(), [](const LiveConnection& connection) { return !connection.ended; }));
    const auto limit = static_cast<std::size_t>(settings_.max_connections);
    if (in_session >= limit || live.size() >= 2 * limit) {
      trace.Event(number, "refused: " + std::to_string(in_session) + " connections already");
      close(client);
      continue;
    }
    LiveConnection& connection = live.emplace_back();
    connection.fd = client;
    ConnectionSettings connection_settings{number, PeerText(peer), settings_.timeout_seconds, &connection.ended};
    try {
      connection.thread = std::thread([&connection, connection_settings, &context, &trace] {
        ServeConnection(connection.fd, connection_settings, context, trace);
        connection.done = true;
      });
    } catch (const std::system_error&) {
      trace.Event(number, "refused: no thread for it");
      connection.done = true;
    }
  }
  for (LiveConnection& connection : live) shutdown(connection.fd, SHUT_RDWR);
  for (LiveConnection& connection : live) Finish(connection);
}
