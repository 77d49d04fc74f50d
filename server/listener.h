// The listening socket and the accept loop: each client is served on a
// thread of its own, up to a limit of live connections (a client beyond it
// is closed at once). Stopping shuts every live connection down and waits
// for its thread.
#pragma once

#include <string>

#include "server/server_context.h"
#include "server/trace_log.h"

struct ListenerSettings {
  std::string address = "127.0.0.1";
  int port = 1024;  // 0: any free port
  int max_connections = 32;
  int timeout_seconds = 300;
};

class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens (IPv4). False with error set.
  bool Open(const ListenerSettings& settings, std::string& error);
  // The port bound, once open.
  int port() const { return port_; }

  // Serves clients until stop_fd becomes readable.
  void Run(const ServerContext& context, TraceLog& trace, int stop_fd);

 private:
  ListenerSettings settings_;
  int fd_ = -1;
  int port_ = 0;
};
