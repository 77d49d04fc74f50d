// The prompts run in a child process whose standard input is a pseudo-terminal
// (keys typed step by step) or a pipe, as the operator or a batch job gives it.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ask_interrupt.h"
#include "common/console_input.h"
#include "platform/console_keys.h"

namespace {

using Body = std::function<std::string(ConsoleState&)>;

// Once the screen shows `after` (from where the previous step matched), type `keys`.
struct Step {
  // Searched in the screen from where the previous step's text ended. Empty text matches at once,
  // so the keys are typed as soon as the conversation starts.
  std::string after;
  std::string keys;
};

struct ChildRun {
  // The report travels through its own pipe, so it never mixes with what the child prints to the
  // terminal.
  std::string report;  // what the body returned
  std::string screen;  // everything the child printed
  // Wall-clock time from just before the fork until the child has been reaped.
  double seconds = 0;
};

// Loops because write may accept only part of the data. It stops silently on an error or a
// zero-byte write.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until end of file, so it returns only after every write end of the descriptor is closed.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// _exit ends the forked copy straight away, so it never returns into the test framework or runs
// exit handlers shared with the parent. Exit status 0 is what Finish expects.
[[noreturn]] void RunChild(const Body& body, int report_fd) {
  ConsoleState console;
  WriteAll(report_fd, body(console));
  _exit(0);
}

// Reads the child's output until it ends, typing the steps' keys on the way.
// A child silent for five seconds is killed, so a hang fails instead of blocking.
std::string Converse(pid_t pid, int output_fd, int input_fd, const std::vector<Step>& steps) {
  std::string screen;
  std::size_t step = 0, matched_to = 0;
  for (;;) {
    while (step < steps.size()) {
      // Starting the search at matched_to makes steps match in order, so a prompt printed twice
      // needs two steps, and text seen earlier cannot trigger a later step.
      const std::size_t at = screen.find(steps[step].after, matched_to);
      if (at == std::string::npos) break;
      matched_to = at + steps[step].after.size();
      WriteAll(input_fd, steps[step].keys);
      ++step;
    }
    pollfd ready{output_fd, POLLIN, 0};
    // Any 5 seconds without output count as a hang, even if steps are still waiting to match.
    if (poll(&ready, 1, 5000) <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "child hung; screen so far: " << screen;
      break;
    }
    char buffer[512];
    ssize_t n = read(output_fd, buffer, sizeof buffer);
    // Ends the loop when output ends: read returns 0 on a pipe and an error on a pseudo-terminal
    // once the child's side closes.
    if (n <= 0) break;  // the child has gone
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  return screen;
}

ChildRun Finish(pid_t pid, int report_fd, std::string screen, std::chrono::steady_clock::time_point start) {
  int status = 0;
  // Waiting first means the child has exited and closed its end of the report pipe, so ReadAll
  // reaches end of file instead of blocking.
  waitpid(pid, &status, 0);
  ChildRun run{ReadAll(report_fd), std::move(screen),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
  close(report_fd);
  // A child that was killed or exited non-zero fails the test, and the screen is shown for
  // diagnosis.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.screen;
  return run;
}

// Standard input and output are a new terminal in raw mode.
ChildRun RunOnTerminal(const Body& body, const std::vector<Step>& steps) {
  int report[2];
  if (pipe(report) != 0) return {};
  termios raw{};
  // In raw mode the terminal neither echoes nor translates line ends, so the screen holds exactly
  // what the child printed, and "\r" reaches it as typed.
  cfmakeraw(&raw);
  // Flushing before forking keeps buffered parent output from being written a second time by the
  // child.
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    close(report[0]);
    RunChild(body, report[1]);
  }
  close(report[1]);
  // The pseudo-terminal's master end carries both the child's output and the typed keys, so the
  // same descriptor is passed twice.
  std::string screen = Converse(pid, master, master, steps);
  close(master);
  return Finish(pid, report[0], std::move(screen), start);
}

// Standard input is a pipe holding input, closed after it (nullopt: closed at once).
ChildRun RunWithPipedInput(const Body& body, const std::optional<std::string>& input) {
  int report[2], in[2], out[2];
  if (pipe(report) != 0 || pipe(in) != 0 || pipe(out) != 0) return {};
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // Only report[1] stays open besides the duplicated standard descriptors. Extra write ends of
    // `in` would stop the child from ever seeing end of input.
    for (int fd : {in[0], in[1], out[0], out[1], report[0]}) close(fd);
    RunChild(body, report[1]);
  }
  // The parent must close out[1] and report[1], or its reads on those pipes would never see end of
  // file after the child exits.
  for (int fd : {in[0], out[1], report[1]}) close(fd);
  if (input) WriteAll(in[1], *input);
  close(in[1]);
  // No keys are typed (-1 and no steps); the conversation only collects output until the child
  // closes standard output.
  std::string screen = Converse(pid, out[0], -1, {});
  close(out[0]);
  return Finish(pid, report[0], std::move(screen), start);
}

// Asks once with "? " and reports "result|stored answer"; the buffer holds
// "velho" before, so an answer that stores nothing shows it.
Body Ask(int flags, int max_length, std::string allowed = {}, int timeout = 0) {
  // Captures by value because the body runs later, in the forked child.
  return [=](ConsoleState& console) {
    std::array<char, 300> answer{};
    // A reply that stores nothing leaves "velho" in place, which the report then shows.
    std::strcpy(answer.data(), "velho");
    int result = ConsoleInput(console, "? ", answer, flags, max_length, allowed, timeout);
    return std::to_string(result) + "|" + answer.data();
  };
}

}  // namespace

TEST(ConsoleInput, KeysOnATerminal) {
  struct Case {
    std::string keys;
    int flags, max;
    std::string allowed;
    std::string report, screen;
  } cases[] = {
      {"s\r", 0x21, 1, "SN", "1|S", "? s\n"},
      {"x\r", 0x21, 1, "SN", "-1|X", "? x\n"},
      {"nao\r", 0x21, 3, "SIMNAO", "1|NAO", "? nao\n"},
      {"na\r", 0x25, 3, "SIMNAO", "-1|NA ", "? na\n"},
      {"1234\r", 0x02, 10, "", "4|1234", "? 1234\n"},
      {"12a4\r", 0x02, 10, "", "-1|12a4", "? 12a4\n"},
      {"ab\x7f" "c\r", 0x40, 10, "", "2|ac", "? **\b \b*\n"},
      {"\x7f\x7f" "a\r", 0, 10, "", "1|a", "? a\n"},
      {"abcdef\r", 0, 3, "", "3|abc", "? abcdef\n"},
      {"ab\r", 0x24, 4, "", "2|AB  ", "? ab\n"},
      {"\r", 0, 10, "", "0|velho", "? \n"},
      {"ab\x1b", 0x08, 10, "", "-2|velho", "? ab\n"},
      {"ab\x1b", 0, 10, "", "2|ab", "? ab\n"},
      {"a\x1b[A", 0x08, 10, "", "-2|velho", "? a\n"},
      {"\xc3\xa7\r", 0, 10, "", "1|\xe7", "? \xc3\xa7\n"},  // UTF-8 typed, code page 1252 stored
  };
  // Every case types its keys as soon as the child starts; the terminal buffers them until
  // ConsoleInput reads.
  for (const auto& c : cases) {
    ChildRun run = RunOnTerminal(Ask(c.flags, c.max, c.allowed), {{"", c.keys}});
    EXPECT_EQ(run.report, c.report) << c.keys;
    EXPECT_EQ(run.screen, c.screen) << c.keys;
  }
}

TEST(ConsoleInput, ExtendedKeyCodeDoesNotReachTheNextPrompt) {
  ChildRun run = RunOnTerminal(
      [](ConsoleState& console) {
        std::array<char, 8> answer{};
        // The left-arrow sequence begins with Esc, which cancels this prompt with -2. The "[D"
        // bytes after it must be consumed too, so the second prompt sees only "z" and Enter and
        // returns 1.
        int first = ConsoleInput(console, "", answer, kInputEscCancels, 5);
        int second = ConsoleInput(console, "", answer, 0, 5);
        return std::to_string(first) + " " + std::to_string(second) + " " + answer.data();
      },
      {{"", "\x1b[Dz\r"}});
  EXPECT_EQ(run.report, "-2 1 z");
}

TEST(ConsoleInput, TimesOutWithoutBurningTheProcessor) {
  ChildRun run = RunOnTerminal(
      [](ConsoleState& console) {
        std::array<char, 8> answer{};
        const std::clock_t cpu = std::clock();
        // The last argument is the timeout, here 1 second. "ab" is typed without Enter, so the
        // prompt times out with -3. CPU time below 0.2 s shows it waited rather than polling in a
        // loop.
        int result = ConsoleInput(console, "? ", answer, 0, 5, {}, 1);
        double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        return std::to_string(result) + (cpu_seconds < 0.2 ? " idle" : " busy");
      },
      {{"? ", "ab"}});
  EXPECT_EQ(run.report, "-3 idle");
  EXPECT_EQ(run.screen, "? ab\n");
  EXPECT_GE(run.seconds, 0.9);
  EXPECT_LT(run.seconds, 4.0);

  // A 5-second timeout answered at once must return as soon as Enter arrives, well before the
  // timeout.
  run = RunOnTerminal(Ask(0x21, 1, "SN", 5), {{"", "s\r"}});
  EXPECT_EQ(run.report, "1|S");
  EXPECT_LT(run.seconds, 4.0);
}

TEST(ConsoleInput, BadArgumentsPrintNothing) {
  ConsoleState console;
  std::array<char, 300> answer{};
  std::array<char, 4> small{};
  // Runs in the test process itself, with no child or terminal; each call is refused with
  // kInputTimedOutOrBad.
  EXPECT_EQ(ConsoleInput(console, "? ", std::span<char>(), 0, 5), kInputTimedOutOrBad);
  EXPECT_EQ(ConsoleInput(console, "? ", answer, 0, 258), kInputTimedOutOrBad);
  EXPECT_EQ(ConsoleInput(console, "? ", answer, 0, -1), kInputTimedOutOrBad);
  EXPECT_EQ(ConsoleInput(console, "? ", answer, 0, 0), kInputTimedOutOrBad);  // current text is empty
  EXPECT_EQ(ConsoleInput(console, "? ", small, 0, 4), kInputTimedOutOrBad);   // no room for the NUL
  EXPECT_EQ(ConsoleInput(console, "? ", answer, kInputAllowedOnly, 1, "S"), kInputTimedOutOrBad);
}

TEST(ConsoleInput, ReadsALineWhenStandardInputIsNotATerminal) {
  struct Case {
    std::optional<std::string> input;
    Body body;
    std::string report, screen;
  } cases[] = {
      {"s\nn\n", Ask(0x21, 1, "SN"), "1|S", "? s\n"},
      {"segredo\r\n", Ask(0x40, 20), "7|segredo", "? *******\n"},
      {"sem fim de linha", Ask(0, 3), "3|sem", "? sem fim de linha\n"},
      {std::nullopt, Ask(0x21, 1, "SN", 10), "0|velho", "? \n"},
      {std::nullopt, Ask(0, 20), "0|velho", "? \n"},
  };
  for (const auto& c : cases) {
    ChildRun run = RunWithPipedInput(c.body, c.input);
    EXPECT_EQ(run.report, c.report);
    EXPECT_EQ(run.screen, c.screen);
    EXPECT_LT(run.seconds, 4.0);
  }
}

TEST(ConsoleStatus, KeyCheckOnATerminal) {
  // Under the transient flag the waiting keys are dropped; the line turns permanent.
  auto check = [](int flags) {
    return [flags](ConsoleState& console) {
      // Waits until the typed keys have reached the terminal, so ConsoleStatus is sure to find
      // them.
      WaitForKey(5000);
      int result = ConsoleStatus(console, "abc", flags);
      return std::to_string(result) + " " + std::to_string(console.pending_transient) + " " +
             (KeyWaiting() ? "key" : "none");
    };
  };
  ChildRun run = RunOnTerminal(check(kStatusTransient | kStatusCheckKey), {{"", "kk"}});
  // With the transient flag, the -1 reports the waiting key, the keys are discarded and
  // pending_transient is 0. The screen gains a line end.
  EXPECT_EQ(run.report, "-1 0 none");
  EXPECT_EQ(run.screen, "abc\n");
  run = RunOnTerminal(check(kStatusCheckKey), {{"", "kk"}});
  // Without the transient flag, the key is still reported but stays unread.
  EXPECT_EQ(run.report, "-1 0 key");
}

TEST(AskInterrupt, NoKeyWaitingGoesOnAtOnce) {
  Body body = [](ConsoleState& console) {
    int result = AskInterrupt(console, "Enviando 10%");
    return std::to_string(result) + " " + std::to_string(console.pending_transient);
  };
  ChildRun on_terminal = RunOnTerminal(body, {});
  // 12 is the length of "Enviando 10%". The line stays transient with no line end, so the next
  // status line will erase it.
  EXPECT_EQ(on_terminal.report, "1 12");
  EXPECT_EQ(on_terminal.screen, "Enviando 10%");
  EXPECT_LT(on_terminal.seconds, 2.0);

  ChildRun piped = RunWithPipedInput(body, "s\n");  // a pipe never has a key waiting
  EXPECT_EQ(piped.report, "1 12");
  EXPECT_LT(piped.seconds, 2.0);
}

TEST(AskInterrupt, KeyPressAsksWhetherToStop) {
  auto ask = [](std::string_view stopped, std::string_view resumed, std::string_view question) {
    return [=](ConsoleState& console) {
      WaitForKey(5000);
      return std::to_string(AskInterrupt(console, "passo 3", stopped, resumed, question));
    };
  };
  struct Case {
    Body body;
    std::string answer, report, screen;
  } cases[] = {
      {ask("", "", ""), "s\r", "0",
       "passo 3\nInterrompe o programa [SN]? s\nPrograma interrompido (passo 3)\n"},
      {ask("", "", ""), "x\r", "1", "passo 3\nInterrompe o programa [SN]? x\nPrograma retomado (passo 3)\n"},
      {ask("TERVOSK interrompido", "TERVOSK retomado", "Interrompe o TERVOSK [SN]? "), "S\r", "0",
       "passo 3\nInterrompe o TERVOSK [SN]? S\nTERVOSK interrompido\n"},
  };
  for (const auto& c : cases) {
    // The first step types one key at once, which makes AskInterrupt ask. The second step answers
    // once the "[SN]? " question appears.
    ChildRun run = RunOnTerminal(c.body, {{"", "k"}, {"[SN]? ", c.answer}});
    EXPECT_EQ(run.report, c.report);
    EXPECT_EQ(run.screen, c.screen);
  }
}
