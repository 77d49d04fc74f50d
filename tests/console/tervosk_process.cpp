// Process runner and scratch directory of the console program's tests.
#include "tests/console/tervosk_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

// VELTRANE_BINARY_DIR is a compile-time definition, so BuiltProgram("console/tervosk") becomes
// that directory followed by "/console/tervosk", with no check that the file exists.
std::string BuiltProgram(const std::string& relative_path) {
  return std::string(VELTRANE_BINARY_DIR) + "/" + relative_path;
}

// Standard input is written completely and closed before any output is read. Standard output and
// standard error are then drained together until both reach end of file or the deadline passes.
// The child is reaped last, so its exit code reflects how it actually ended.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input, int timeout_seconds) {
  // Close-on-exec, so that a process started meanwhile by another thread
  // holds no end of these pipes and their end of file is not delayed.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  // Everything the child needs is made before the fork: it then only calls
  // what is safe while other threads may hold locks.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string runtime_directory = "XDG_RUNTIME_DIR=" + directory;
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string_view(*variable).substr(0, 16) != "XDG_RUNTIME_DIR=") envp.push_back(*variable);
  envp.push_back(const_cast<char*>(runtime_directory.c_str()));
  envp.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // The duplicates on 0, 1 and 2 survive execve because dup2 clears close-on-exec on the new
    // descriptor. The six originals are closed next so that only these copies stay open.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // Status 127 stands for both a failed chdir and a failed execve, so a test cannot tell them
    // apart from the exit code.
    if (chdir(directory.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent closes the child's ends. Without this, the output pipes would never reach end of
  // file, because the parent would still hold their write ends.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // With SIGPIPE ignored, writing to a child that has already closed its input returns an error
  // instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  // The program may end without reading its input: a failed write is no error.
  [[maybe_unused]] ssize_t written = write(in_pipe[1], input.data(), input.size());
  // Closing the write end gives the child end of file after the input, for example after the last
  // line of an empty or one-line script.
  close(in_pipe[1]);

  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
    // A zero return (the 100 ms poll timed out) or an error both fall back to the loop test, so
    // the deadline is checked at least every 100 ms.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as readable, so a pipe whose writer is gone is read once more. That read
      // returns 0, which closes the pipe instead of polling it until the deadline.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // A pipe is still open only when the deadline passed first. The kill makes the waitpid below
  // return for a child that hangs.
  if (open_count > 0) kill(child, SIGKILL);
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal, including the SIGKILL above, reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "tervosk-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place in the string's own buffer and creates the
  // directory with owner-only access.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(directory_, ignored);
}

// The program reads its enciphered configuration from its own directory.
TervoskSandbox::TervoskSandbox() {
  // copy_file fails if the target already exists, so this depends on the directory being new.
  fs::copy_file(BuiltProgram("console/tervosk"), Path("tervosk"));
  fs::copy_file(BuiltProgram("console/MARLUNE.CFC"), Path("MARLUNE.CFC"));
}

ProcessResult TervoskSandbox::Run(const std::vector<std::string>& arguments, const std::string& input) const {
  // The sandbox directory is both the working directory and XDG_RUNTIME_DIR, and the default
  // 10-second timeout applies.
  return RunProcess(Path("tervosk"), arguments, directory(), input);
}

std::string ScratchDirectory::ReadFile(const std::string& name) const {
  std::ifstream file(Path(name), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void ScratchDirectory::WriteFile(const std::string& name, const std::string& content) const {
  // The temporary stream is flushed and closed at the end of the statement. An existing file is
  // truncated.
  std::ofstream(Path(name), std::ios::binary) << content;
}

bool ScratchDirectory::Exists(const std::string& name) const { return fs::exists(Path(name)); }
