// golmd as a test fixture starts it: "golmd serve --port 0 ..." prints the
// port it listens on, serves a logon, and ends cleanly on SIGTERM.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "socket_client.h"

namespace {

// Starts golmd on port 0 with its stdout sent to a pipe, then reads the port from the first line
// it prints.
TEST_F(ServerTest, GolmdPrintsItsPortServesAndStopsOnSigterm) {
  const std::string golmd = std::string(VELTRANE_BINARY_DIR) + "/server/golmd";
  const std::string data = dir_.string();
  const std::string config = kProjectData + "/MARLUNE.CFG";
  std::vector<const char*> argv = {golmd.c_str(), "serve", "--port", "0", "--data", data.c_str(),
                                   "--config", config.c_str(), nullptr};
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the pipe's write end and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, golmd.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copy of the write end, so fgets sees end of file if golmd exits without
  // printing.
  close(out[1]);

  std::FILE* stdout_of_golmd = fdopen(out[0], "r");
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stdout_of_golmd), nullptr);
  // std::regex trips GCC 12's uninitialized-use warning in the sanitizer build.
  const std::string_view prefix = "golmd listening on 127.0.0.1:";
  const std::string_view printed(line);
  ASSERT_TRUE(printed.starts_with(prefix) && printed.ends_with("\n")) << line;
  // The port is the text between the prefix and the newline, and it must be digits only.
  const std::string port(printed.substr(prefix.size(), printed.size() - prefix.size() - 1));
  ASSERT_TRUE(!port.empty() && port.find_first_not_of("0123456789") == std::string::npos) << line;
  {
    Client client(std::stoi(port));
    const std::vector<std::uint8_t> payload = OpeningPayload(ClientRecord());
    client.SendMessage(Header(111, 62, payload.size()), payload);
    EXPECT_EQ(client.Receive().header.code, 112);
  }
  // SIGTERM must end golmd with exit status 0. waitpid both reaps the child and checks how it
  // ended.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::fclose(stdout_of_golmd);
}

}  // namespace
