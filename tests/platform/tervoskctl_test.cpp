// The controller program, run as a process against a console end played by
// the test.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/control_link.h"
#include "tests/platform/temp_directory.h"

namespace {

struct ControllerRun {
  int exit_status = -1;
  std::string output;
};

// Starts the controller binary in a child process with its standard output on a pipe. Finish reads
// that pipe to its end, then reaps the child. If Finish was never called, the destructor kills and
// reaps the child, so no process outlives a failed test.
class Controller {
 public:
  explicit Controller(std::vector<std::string> arguments) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    // In the child, standard output goes to the pipe; exit status 127 reports that execv failed.
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      std::vector<char*> argv;
      std::string program = VELTRANE_BINARY_DIR "/tools/tervoskctl";
      argv.push_back(program.data());
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent closes the write end, so read sees end of file once the child exits.
    output_ = out[0];
  }
  ~Controller() {
    if (pid_ > 0 && !finished_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  ControllerRun Finish() {
    ControllerRun run;
    char chunk[512];
    // The pipe is read to its end before waitpid, so a child that fills the pipe cannot block with
    // the parent waiting on it.
    for (ssize_t n; (n = ::read(output_, chunk, sizeof chunk)) > 0;) run.output.append(chunk, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    finished_ = true;
    // A child killed by a signal is reported as -1.
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  bool finished_ = false;
};

// Connects as the console program does, once the controller has made the link.
int ConnectWhenReady(const std::string& name, ControlLinkConnection& link) {
  int error = ENOENT;
  // Tries every 20 ms, up to 100 times (about 2 seconds), while the controller may still be making
  // the link; returns the last error.
  for (int i = 0; i < 100 && (error = ConnectControlLink(name, link)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return error;
}

// Sends each message and collects the replies ("" when the link ended); stops
// after a reply that is no acknowledgement, as the console program does.
std::vector<std::string> Exchange(ControlLinkConnection& link, const std::vector<std::string>& messages) {
  std::vector<std::string> replies;
  std::array<char, 256> buffer;
  for (const std::string& message : messages) {
    if (link.Send(message) < 0) break;
    int length = link.Receive(buffer, 5000);
    replies.emplace_back(length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "");
    // An acknowledgement starts with the message's own first character, e.g. "0E ..." for "0". A
    // reply of "5" or "3" ends the exchange, as does an ended link.
    if (length <= 0 || buffer[0] != message[0]) break;
  }
  return replies;
}

TEST(Controller, AnswersAcknowledgesRefusesAndVanishes) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> replies;
    int exit_status;
    std::string printed;
  };
  const std::vector<std::string> messages = {"0", "1Conex\xe3o ok", "4000000012345678Arquivo enviado."};
  // --refuse N answers the Nth message with "5", or with the digit after '=', and the controller
  // exits with 1. --vanish-after N drops the link after taking the Nth message without answering
  // it. The printed output has one line per message taken: its type digit, a space, and the rest
  // of the message.
  const Case cases[] = {
      {"acknowledged", {}, {"0E dados.txt -D4010", "1", "4"}, 0,
       "0 \n1 Conexão ok\n4 000000012345678Arquivo enviado.\n"},
      {"second message refused", {"--refuse", "2"}, {"0E dados.txt -D4010", "5"}, 1, "0 \n1 Conexão ok\n"},
      {"request refused with code 3", {"--refuse", "1=3"}, {"3"}, 1, "0 \n"},
      {"vanished after the second message", {"--vanish-after", "2"}, {"0E dados.txt -D4010", ""}, 1,
       "0 \n1 Conexão ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    std::vector<std::string> arguments = c.options;
    // The options come first, then the timeout, the link path, and the request text, which comes
    // back in the first acknowledgement.
    arguments.insert(arguments.end(), {"--timeout", "5", dir.File("link"), "E dados.txt -D4010"});
    Controller controller(arguments);
    ControlLinkConnection link;
    ASSERT_EQ(ConnectWhenReady(dir.File("link"), link), 0);
    EXPECT_EQ(Exchange(link, messages), c.replies);
    // Our end is closed before Finish, which waits for the controller to exit.
    link.Close();
    ControllerRun run = controller.Finish();
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.output, c.printed);
  }
}

TEST(Controller, RunsTheCommandAndGivesItsStatus) {
  TempDirectory dir;
  // The words after "--" are run as a command, and its exit status, 3 here, becomes the
  // controller's.
  Controller controller({"--timeout", "5", dir.File("link"), "E", "--", "/bin/sh", "-c", "exit 3"});
  EXPECT_EQ(controller.Finish().exit_status, 3);
}

TEST(Controller, RefusesBadCalls) {
  TempDirectory dir;
  // Each call is refused with exit status 2: a missing request text, a non-numeric --refuse, an
  // unknown option, a 256-byte request, and a link path made long by a 120-character name.
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {dir.File("link")}, {"--refuse", "x", dir.File("link"), "E"}, {"--bogus", dir.File("link"), "E"},
           {dir.File("link"), std::string(256, 'E')}, {"--timeout", "1", dir.File(std::string(120, 'L')), "E"}}) {
    Controller controller(arguments);
    EXPECT_EQ(controller.Finish().exit_status, 2);
  }
}

}  // namespace
