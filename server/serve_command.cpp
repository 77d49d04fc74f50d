// Starting the server: key, configuration, database, trace, listener, and
// the signals that stop it.
#include "server/serve_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "server/data_directory.h"
#include "server/listener.h"
#include "server/serve_options.h"

namespace {

// The write end of the pipe that wakes the accept loop. A signal handler
// can reach nothing else; it is set once before the handlers are installed.
int stop_pipe_write = -1;

// The handler only calls write, which may be used inside a signal handler; its result is ignored
// because a handler has nowhere to report it.
void RequestStop(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(stop_pipe_write, &byte, 1);
}

int StartFailure(const std::string& error) {
  std::fprintf(stderr, "golmd: %s\n", error.c_str());
  return kServeStartFailed;
}

}  // namespace

int RunServeCommand(std::span<const std::string_view> args) {
  ServeOptions options;
  // The built-in key is the default, replaced when --key is given.
  options.key = GOLMD_DEFAULT_KEY;
  std::string error;
  if (!ParseServeOptions(args, options, error)) {
    std::fprintf(stderr, "golmd: %s\n", error.c_str());
    return kServeUsage;
  }

  // Steps run in this order and the first failure prints its error and gives kServeStartFailed;
  // the configuration and the trace are opened only when their options are given.
  const ServerKey key = LoadServerKey(options.key, error);
  if (!key.key) return StartFailure(error);
  ServedConfiguration configuration;
  if (!options.config.empty() && !LoadServedConfiguration(options.config, configuration, error))
    return StartFailure(error);
  const auto store = OpenStoreIn(options.db, options.data_dir, error);
  if (!store) return StartFailure(error);
  std::string files_dir;
  if (!MakeFilesDirectory(options.data_dir, files_dir, error)) return StartFailure(error);
  TraceLog trace;
  if (!options.trace.empty() && !trace.Open(options.trace, error)) return StartFailure(error);
  Listener listener;
  if (!listener.Open(options.listener, error)) return StartFailure(error);

  int stop_pipe[2];
  // The pipe is made and its write end stored before sigaction installs the handler, so a signal
  // never finds stop_pipe_write still at -1.
  if (pipe2(stop_pipe, O_CLOEXEC) != 0) return StartFailure("no pipe for the stop signal");
  stop_pipe_write = stop_pipe[1];
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  // With SIGPIPE ignored, a write to a peer that has closed fails with an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);

  const ServerContext context{key,      *store, configuration, options.switches, options.program_version,
                              files_dir, options.ack_only, options.demo_reply, options.update_file};
  std::printf("golmd listening on %s:%d\n", options.listener.address.c_str(), listener.port());
  std::fflush(stdout);
  // Run is given the read end of the stop pipe; once it returns, both ends are closed and the exit
  // code is kServeStopped.
  listener.Run(context, trace, stop_pipe[0]);
  close(stop_pipe[0]);
  close(stop_pipe[1]);
  return kServeStopped;
}
