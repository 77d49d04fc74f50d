// Starting, killing and waiting for a program run in the background.
#include "tests/console/background_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& directory, long file_size_limit)
    : output_path_(directory + "/background.out") {
  // Built before the fork: the child only calls what is safe there.
  std::vector<char*> argv;
  // argv points into program and arguments, which live until execv, because the child runs inside
  // this constructor.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // O_CLOEXEC closes these originals at exec, while the copies made by dup2 onto 0, 1 and 2 don't
  // carry the flag.
  int out = open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // If either file can't be opened, no process starts, pid_ stays -1 and started() is false.
  if (out < 0 || in < 0) {
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Any failure before exec ends the child with 127, which Wait returns as an exit code.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(directory.c_str()) != 0) _exit(127);
    if (file_size_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // kept across exec
      rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops its copies; the child keeps its own.
  close(out);
  close(in);
}

// Kills and reaps a process still running, so none outlives the test or lingers as a zombie.
BackgroundProcess::~BackgroundProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Wait();
}

void BackgroundProcess::Kill(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

// waitpid is retried after EINTR. pid_ is then set to 0, so a later call returns the stored status
// without waiting again. A process ended by SIGKILL returns -9.
int BackgroundProcess::Wait() {
  if (pid_ > 0) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }
  if (WIFSIGNALED(status_)) return -WTERMSIG(status_);
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string BackgroundProcess::Output() const {
  std::ifstream in(output_path_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
