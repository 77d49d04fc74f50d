// One client connection: frames read from the socket, each handed to the
// session, each reply written back, until the session ends, the client goes,
// the client is silent past the time-out or the server stops. The failure
// switches that act on the traffic (closing, silence, a wrong code) act here.
#pragma once

#include <atomic>
#include <string>

#include "server/server_context.h"
#include "server/trace_log.h"

struct ConnectionSettings {
  unsigned number = 0;       // for the trace
  std::string peer;          // "address:port"
  int timeout_seconds = 300; // longest wait for a client's bytes
  // Set once the client can know that its session ended: before the last
  // answer goes out, or when the socket is shut down. Null: nobody asks.
  std::atomic<bool>* ended = nullptr;
};

// Serves the connected socket fd; the caller owns fd and closes it. At the
// end the socket is shut down so that the client sees the close at once.
void ServeConnection(int fd, const ConnectionSettings& settings, const ServerContext& context, TraceLog& trace);
