// Key mode of the terminal (termios), the escape sequences of special keys,
// line input, and console output.
//
// The terminal's settings are process-wide by nature, and the signal handlers
// that give them back need them, so they are kept in one file-local record.
#include "platform/console_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/code_page.h"

namespace {

// How long the bytes of one escape sequence may lag behind its Esc; a lone Esc
// is followed by nothing within this time.
constexpr int kEscapeSequenceWaitMs = 50;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct TerminalState {
  termios own{};                         // the terminal's settings before key mode
  volatile std::sig_atomic_t key_mode = 0;
  volatile std::sig_atomic_t handlers_installed = 0;
  bool exit_hook_installed = false;
  struct sigaction previous[NSIG]{};
  int pushed_back_byte = -1;  // a byte read after an Esc that began no sequence
  int pending_code = -1;      // the code that follows an extended-key prefix
};

TerminalState& State() {
  static TerminalState state;
  return state;
}

termios KeyModeSettings(const termios& own) {
  termios settings = own;
  settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

void LeaveKeyMode() {
  TerminalState& state = State();
  if (state.key_mode) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &state.own);
    state.key_mode = 0;
  }
}

// Gives the terminal back, then lets the signal do what it would have done.
void RestoreAndReraise(int signal_number) {
  int saved_errno = errno;
  LeaveKeyMode();
  TerminalState& state = State();
  for (int s : kRestoringSignals) ::sigaction(s, &state.previous[s], nullptr);
  ::sigaction(SIGTSTP, &state.previous[SIGTSTP], nullptr);
  state.handlers_installed = 0;
  ::raise(signal_number);  // delivered when this handler returns
  errno = saved_errno;
}

void InstallHandlers();

// A stop gives the terminal back to the shell; the continue takes it again.
void StopWithTerminalRestored(int) {
  int saved_errno = errno;
  TerminalState& state = State();
  bool was_key_mode = state.key_mode;
  LeaveKeyMode();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &default_action, nullptr);
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);  // the process stops here
  state.handlers_installed = 0;
  InstallHandlers();
  if (was_key_mode) {
    termios settings = KeyModeSettings(state.own);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) state.key_mode = 1;
  }
  errno = saved_errno;
}

void InstallOne(int signal_number, void (*handler)(int)) {
  TerminalState& state = State();
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  if (current.sa_handler == handler) return;
  state.previous[signal_number] = current;
  if (current.sa_handler == SIG_IGN) return;  // an ignored signal stays ignored
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void InstallHandlers() {
  TerminalState& state = State();
  if (state.handlers_installed) return;
  for (int s : kRestoringSignals) InstallOne(s, RestoreAndReraise);
  InstallOne(SIGTSTP, StopWithTerminalRestored);
  state.handlers_installed = 1;
}

void EnterKeyMode() {
  TerminalState& state = State();
  if (state.key_mode) return;
  if (::tcgetattr(STDIN_FILENO, &state.own) != 0) return;
  if (!state.exit_hook_installed) {
    std::atexit(RestoreTerminal);
    state.exit_hook_installed = true;
  }
  InstallHandlers();
  termios settings = KeyModeSettings(state.own);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0) state.key_mode = 1;
}

bool PollInput(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&input, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
  }
}

// One byte of standard input, or -1 at the end of input.
int ReadByte() {
  TerminalState& state = State();
  if (state.pushed_back_byte >= 0) {
    int byte = state.pushed_back_byte;
    state.pushed_back_byte = -1;
    return byte;
  }
  unsigned char byte = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The next byte of an escape sequence, or -1 when none follows in time.
int ReadSequenceByte() {
  if (State().pushed_back_byte < 0 && !PollInput(kEscapeSequenceWaitMs)) return -1;
  return ReadByte();
}

int CodeOfTildeKey(int number) {
  switch (number) {
    case 1: case 7: return kKeyHome;
    case 2: return kKeyInsert;
    case 3: return kKeyDelete;
    case 4: case 8: return kKeyEnd;
    case 5: return kKeyPageUp;
    case 6: return kKeyPageDown;
    case 23: return kKeyF11;
    case 24: return kKeyF12;
    default: break;
  }
  if (number >= 11 && number <= 15) return kKeyF1 + number - 11;  // F1 to F5
  if (number >= 17 && number <= 21) return kKeyF1 + 5 + number - 17;  // F6 to F10
  return kKeyUnknown;
}

int CodeOfFinalLetter(int letter) {
  switch (letter) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    case 'P': case 'Q': case 'R': case 'S': return kKeyF1 + letter - 'P';
    default: return kKeyUnknown;
  }
}

// Reads the rest of a sequence that began with Esc and introducer ("[" or
// "O") and gives the key's code.
int ReadSequenceCode(int introducer) {
  int byte = ReadSequenceByte();
  if (introducer == 'O') return byte < 0 ? kKeyUnknown : CodeOfFinalLetter(byte);
  if (byte == '[') {  // the Linux console's F1 to F5: Esc [ [ A to E
    byte = ReadSequenceByte();
    return byte >= 'A' && byte <= 'E' ? kKeyF1 + byte - 'A' : kKeyUnknown;
  }
  int first_number = 0;
  bool in_first_number = true;
  while (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
    if (byte >= '0' && byte <= '9' && in_first_number) first_number = std::min(first_number * 10 + byte - '0', 1000);
    else in_first_number = false;
    byte = ReadSequenceByte();
  }
  if (byte == '~') return CodeOfTildeKey(first_number);
  return byte < 0 ? kKeyUnknown : CodeOfFinalLetter(byte);
}

}  // namespace

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool KeyWaiting() { return WaitForKey(0); }

bool WaitForKey(int timeout_ms) {
  if (!StdinIsTerminal()) return false;
  EnterKeyMode();
  const TerminalState& state = State();
  if (state.pending_code >= 0 || state.pushed_back_byte >= 0) return true;
  return PollInput(timeout_ms);
}

int ReadKey() {
  if (!StdinIsTerminal()) return ReadByte();
  EnterKeyMode();
  TerminalState& state = State();
  if (state.pending_code >= 0) {
    int code = state.pending_code;
    state.pending_code = -1;
    return code;
  }
  int byte = ReadByte();
  if (byte == '\n') return kKeyEnter;
  if (byte == 127) return kKeyBackspace;
  if (byte != kKeyEscape) return byte;
  int next = ReadSequenceByte();
  if (next != '[' && next != 'O') {
    state.pushed_back_byte = next;
    return kKeyEscape;
  }
  state.pending_code = ReadSequenceCode(next);
  return kExtendedKeyPrefix;
}

std::string ReadInputLine(std::size_t max_length) {
  TerminalState& state = State();
  bool was_key_mode = state.key_mode;
  if (was_key_mode) LeaveKeyMode();
  state.pending_code = -1;
  std::string line;
  for (int byte = ReadByte(); byte >= 0 && byte != '\n'; byte = ReadByte())
    if (line.size() < max_length) line.push_back(static_cast<char>(byte));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (was_key_mode) EnterKeyMode();
  return line;
}

void RestoreTerminal() { LeaveKeyMode(); }

void WriteConsoleText(std::string_view text) {
  std::string shown = Cp1252ToUtf8(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
}

void ClearScreen() {
  if (::isatty(STDOUT_FILENO) != 1) return;
  // Home, erase the screen, erase the scroll-back (which may still show a
  // password typed on the command line).
  std::fputs("\x1b[H\x1b[2J\x1b[3J", stdout);
  std::fflush(stdout);
}
