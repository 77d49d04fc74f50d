#include "platform/console_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A child process whose standard input and output are a pseudo-terminal. The
// test keeps the terminal's own end open to look at its settings.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void()>& body) {
    if (::openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      ::dup2(terminal_, STDIN_FILENO);
      ::dup2(terminal_, STDOUT_FILENO);
      ::close(master_);
      body();
      std::_Exit(0);
    }
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Everything the child printed until text appeared (or 5 s passed).
  std::string ReadUntil(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{master_, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      char chunk[256];
      ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      output_.append(chunk, static_cast<std::size_t>(n));
    }
    return output_;
  }

  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  // ICANON and ECHO of the terminal right now.
  tcflag_t LineModeFlags() const {
    termios settings{};
    ::tcgetattr(terminal_, &settings);
    return settings.c_lflag & (ICANON | ECHO);
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

void Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

TEST(ConsoleKeys, ReadsKeysWithoutEchoAndRestoresAtExit) {
  PtyChild child([] {
    Print(KeyWaiting() ? "early\n" : "ready\n");
    std::string keys;
    keys += WaitForKey(5000) ? "W" : "-";
    for (int i = 0; i < 13; ++i) keys.append(" ").append(std::to_string(ReadKey()));
    Print(keys + "\n");
    WriteConsoleText("Vers\xe3o\n");
    ClearScreen();
    std::exit(0);  // the exit hook gives the terminal back
  });
  ASSERT_TRUE(child.started());
  ASSERT_NE(child.ReadUntil("ready\r\n").find("ready\r\n"), std::string::npos);
  EXPECT_EQ(child.LineModeFlags(), 0u);
  // A letter, Up, F1 (SS3 form), F5 (tilde form), Delete, Enter, a lone Esc
  // after a pause, then a letter.
  child.Type("a\x1b[A\x1bOP\x1b[15~\x1b[3~\x7f\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.Type("x");
  const std::string expected =
      "ready\r\nW 97 224 72 224 59 224 63 224 83 8 13 27 120\r\nVers\xc3\xa3o\r\n\x1b[H\x1b[2J\x1b[3J";
  EXPECT_EQ(child.ReadUntil("\x1b[3J"), expected);  // no key was echoed
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(child.LineModeFlags(), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(ConsoleKeys, TerminationSignalRestoresTheTerminal) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    PtyChild child([] {
      KeyWaiting();
      Print("ready\n");
      for (;;) ::pause();
    });
    ASSERT_TRUE(child.started());
    child.ReadUntil("ready\r\n");
    EXPECT_EQ(child.LineModeFlags(), 0u);
    ::kill(child.pid(), signal_number);
    int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    EXPECT_EQ(child.LineModeFlags(), static_cast<tcflag_t>(ICANON | ECHO));
  }
}

// Standard input that is a pipe: no key is ever waiting, lines are read whole.
TEST(ConsoleKeys, PipedInputIsReadByLines) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string input = "E dados.txt -D4010\r\nsecond line\nlast";
  ASSERT_EQ(::write(pipe_ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(pipe_ends[1]);
  int saved_stdin = ::dup(STDIN_FILENO);
  ::dup2(pipe_ends[0], STDIN_FILENO);
  ::close(pipe_ends[0]);

  EXPECT_FALSE(StdinIsTerminal());
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(WaitForKey(1000));
  EXPECT_EQ(ReadInputLine(121), "E dados.txt -D4010");
  EXPECT_EQ(ReadInputLine(6), "second");  // the rest of the line is dropped
  EXPECT_EQ(ReadInputLine(121), "last");
  EXPECT_EQ(ReadInputLine(121), "");  // end of input

  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
}

}  // namespace
