// The reference server for the online tests: a data directory with its
// users, and "golmd serve" on a free loopback port for the life of the object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class GolmdServer {
 public:
  // Serves the configuration file `config` with the failure switches given
  // (for example {"--refuse-password"}); users are added before Start.
  explicit GolmdServer(std::string data_directory);
  ~GolmdServer();
  GolmdServer(const GolmdServer&) = delete;
  GolmdServer& operator=(const GolmdServer&) = delete;

  // "golmd user ..." with the data directory; its exit code.
  int User(const std::vector<std::string>& arguments) const;
  // Starts serving; false when the server did not say where it listens.
  bool Start(const std::string& config, const std::vector<std::string>& switches = {});

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The server's trace of every message.
  std::string Trace() const;

 private:
  std::string data_directory_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 on which nothing listens.
int ClosedLoopbackPort();
