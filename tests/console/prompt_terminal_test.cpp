// tervosk started without arguments on a terminal: the arguments are typed at
// the prompt, key by key, and the end pause waits for a key.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/code_page.h"
#include "tests/console/tervosk_process.h"

namespace {

// Reads from the terminal's controlling end until text has appeared (empty:
// until the program closes it) or five seconds have passed. Carriage returns
// that the terminal adds are dropped.
bool ReadUntil(int terminal, std::string& output, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!text.empty() && output.find(text) != std::string::npos) return true;
    pollfd fd{terminal, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) return text.empty();
    for (ssize_t i = 0; i < n; ++i)
      if (buffer[i] != '\r') output += buffer[i];
  }
  return false;
}

TEST(TervoskPrompt, ArgumentsTypedOnATerminal) {
  TervoskSandbox sandbox;
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(sandbox.directory().c_str()) != 0) _exit(127);
    std::string program = sandbox.Path("tervosk");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  EXPECT_TRUE(ReadUntil(terminal, output, "Informe parâmetros: ")) << output;
  ASSERT_EQ(write(terminal, "H E\r", 4), 4);
  EXPECT_TRUE(ReadUntil(terminal, output, "Tecle algo para encerrar.")) << output;
  ASSERT_EQ(write(terminal, "\r", 1), 1);
  ReadUntil(terminal, output, "");
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);

  std::ifstream fixture(std::string(VELTRANE_TEST_DATA) + "/console_help_E.txt", std::ios::binary);
  std::ostringstream screen;
  screen << fixture.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(output.find("Informe parâmetros: H E\n"), std::string::npos) << output;
  EXPECT_NE(output.find(Cp1252ToUtf8(screen.str())), std::string::npos) << output;
  EXPECT_NE(output.find(">> Processado em "), std::string::npos) << output;
}

}  // namespace
