// A program of the build tree run in the background, for the tests that act
// on it while it runs (a kill in the middle of a transfer) or that start it
// under a resource limit; its output goes to a file beside it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class BackgroundProcess {
 public:
  // Starts program in directory with standard input empty; a positive
  // file_size_limit caps every file it writes (RLIMIT_FSIZE, with SIGXFSZ
  // ignored so that a write past it fails with EFBIG).
  BackgroundProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory, long file_size_limit = 0);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void Kill(int signal_number);
  // Waits for the end: the exit code, or minus the signal that ended it.
  int Wait();
  // Standard output and error as written so far.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  std::string output_path_;
};
