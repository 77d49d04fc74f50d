// tervoskctl: the controlling end of the console program's control link.
// It creates the link, waits for the console program, answers its "0"
// request with an argument line, acknowledges (or, for tests, refuses) each
// message, prints every message it receives, and ends after the final one.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/control_link.h"

namespace {

// Printed by --help, and the text the usage error points to.
constexpr char kUsage[] =
    "Usage: tervoskctl [options] LINK ARGUMENTS [-- COMMAND [ARG...]]\n"
    "\n"
    "Creates the control link LINK and waits for the console program, started as\n"
    "\"tervosk -WLINK\". Answers its request for arguments with the line ARGUMENTS\n"
    "(one operand, as it would be typed at the prompt), acknowledges every\n"
    "message, and prints each message received on a line of its own: the code\n"
    "digit, a blank and the text. Ends after the final message (code 3 or 4) or\n"
    "when the console program closes the link.\n"
    "\n"
    "A LINK without \"/\" is a socket in $XDG_RUNTIME_DIR (else /tmp); one with\n"
    "\"/\" is the socket's path. With \"-- COMMAND\", the command (for example\n"
    "tervosk -WLINK) is started once the link exists.\n"
    "\n"
    "Options:\n"
    "  --refuse N[=CODE]   answer message N (the request for arguments is\n"
    "                      message 1) with the code digit CODE (default 5)\n"
    "                      instead of acknowledging it\n"
    "  --vanish-after N    close the link as soon as message N has arrived,\n"
    "                      without answering it\n"
    "  --timeout SECONDS   wait at most this long for the console program and\n"
    "                      for each message (default 300; 0: no limit); a\n"
    "                      COMMAND still running then is ended with SIGTERM\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: with COMMAND, the command's exit status (128 + signal when a\n"
    "signal ended it). Without: 0 when the final message arrived, 1 when the\n"
    "link ended without it, 2 for a usage error, a link error or a time-out.\n";

// The exit status when no COMMAND is given; kFailure is also returned for any failure before the
// exchange starts.
constexpr int kFinalReceived = 0;
constexpr int kEndedWithoutFinal = 1;
constexpr int kFailure = 2;
constexpr std::size_t kMaxArgumentLine = 255;  // the reply is read into 256 bytes with its code digit

// A message count of 0 refuses nothing and vanishes never, because messages are numbered from 1. A
// timeout of 0 means no limit.
struct Options {
  std::string link;
  std::string argument_line;  // code page 1252
  int refuse_message = 0;
  char refuse_code = '5';
  int vanish_after = 0;
  int timeout_seconds = 300;
  std::vector<char*> command;  // with a terminating null pointer when not empty
};

// The whole text must be digits. "12x" fails on the end-pointer check, and "-3", which from_chars
// accepts, fails on the sign check. A value too large for int fails on the error code.
bool ParseCount(std::string_view text, int& number) {
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && number >= 0;
}

// Parses the command line; prints the error and returns false on a usage error.
bool ParseOptions(int argc, char** argv, Options& options, bool& help) {
  // At most LINK and ARGUMENTS; a third operand stops parsing, and the check after the loop
  // reports it.
  std::vector<std::string_view> operands;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Consumes the option's value. At the last argument it returns false and leaves i below argc,
    // which makes the call invalid.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view text;
    if (arg == "--help") {
      help = true;
      return true;
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--refuse") {
      if (!value(text)) break;
      auto equals = text.find('=');
      if (equals != std::string_view::npos) {
        // CODE must be exactly one character: "3=7" is accepted, while "3=" and "3=77" are
        // rejected.
        if (equals + 2 != text.size()) break;
        options.refuse_code = text[equals + 1];
        text = text.substr(0, equals);
      }
      if (!ParseCount(text, options.refuse_message) || options.refuse_message == 0) break;
    } else if (arg == "--vanish-after") {
      if (!value(text) || !ParseCount(text, options.vanish_after) || options.vanish_after == 0) break;
    } else if (arg == "--timeout") {
      // The cap of 86400 keeps timeout_seconds * 1000 within int.
      if (!value(text) || !ParseCount(text, options.timeout_seconds) || options.timeout_seconds > 86400) break;
    } else if (arg.starts_with("--")) {
      break;
    } else if (operands.size() < 2) {
      operands.push_back(arg);
    } else {
      break;
    }
  }
  // The loop has already stepped past "--", so argv[i - 1] tells a "--" stop apart from an error
  // stop. A "--" at the very end gives no command.
  bool command_given = i < argc && std::string_view(argv[i - 1]) == "--";
  if ((i < argc && !command_given) || operands.size() != 2) {
    std::fprintf(stderr, "tervoskctl: invalid call; see tervoskctl --help\n");
    return false;
  }
  options.link = operands[0];
  // The limit is checked after conversion, so it counts code page 1252 bytes, not UTF-8 bytes.
  options.argument_line = Utf8ToCp1252(operands[1]);
  if (options.argument_line.size() > kMaxArgumentLine) {
    std::fprintf(stderr, "tervoskctl: the argument line is longer than %zu characters\n", kMaxArgumentLine);
    return false;
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  // execvp needs the null-terminated array.
  if (!options.command.empty()) options.command.push_back(nullptr);
  return true;
}

// The message is never empty, since Converse returns on a zero length before calling this. The
// code digit and the text are converted separately so that a blank can sit between them.
void PrintMessage(std::string_view message) {
  std::string line = Cp1252ToUtf8(message.substr(0, 1));
  line.push_back(' ');
  line += Cp1252ToUtf8(message.substr(1));
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// The exchange with one connected console program.
int Converse(ControlLinkConnection& link, const Options& options) {
  // -1 makes Receive wait without a limit.
  const int timeout_ms = options.timeout_seconds > 0 ? options.timeout_seconds * 1000 : -1;
  std::array<char, 4096> buffer;
  // Messages are counted from 1, so the request for arguments is message 1, as --refuse and
  // --vanish-after expect.
  for (int count = 1;; ++count) {
    int length = link.Receive(buffer, timeout_ms);
    // 0 means the console program closed the link; a negative value is an errno with its sign
    // flipped.
    if (length == 0) return kEndedWithoutFinal;
    if (length < 0) {
      std::fprintf(stderr, "tervoskctl: error %d reading a message: %s\n", -length, std::strerror(-length));
      return kFailure;
    }
    std::string_view message(buffer.data(), static_cast<std::size_t>(length));
    PrintMessage(message);
    // Closes without a reply, so the console program sees the link vanish.
    if (count == options.vanish_after) return kEndedWithoutFinal;
    char code = message.front();
    // Each message is answered with its own code digit unless it is the refused one. Only a reply
    // of "0" carries the argument line, so refusing message 1 with code 5 sends no arguments.
    std::string reply(1, count == options.refuse_message ? options.refuse_code : code);
    if (reply == "0") reply += options.argument_line;
    int sent = link.Send(reply);
    if (sent < 0) {
      std::fprintf(stderr, "tervoskctl: error %d answering message %d: %s\n", -sent, count, std::strerror(-sent));
      return kFailure;
    }
    // The received code decides the end, even when the message was refused, and only after the
    // reply has gone.
    if (code == '3' || code == '4') return kFinalReceived;
  }
}

// The child exits with 127 when exec fails, using _exit so it does not flush the stdio buffers it
// inherited from the parent. Returns the child's pid, or a negative value when fork failed.
pid_t StartCommand(const Options& options) {
  pid_t child = ::fork();
  if (child == 0) {
    ::execvp(options.command[0], options.command.data());
    std::fprintf(stderr, "tervoskctl: cannot start %s: %s\n", options.command[0], std::strerror(errno));
    ::_exit(127);
  }
  if (child < 0) std::fprintf(stderr, "tervoskctl: cannot start %s: %s\n", options.command[0], std::strerror(errno));
  return child;
}

// Waits for the console program; with a command, stops waiting when it ends.
int AcceptConsole(ControlLinkListener& listener, ControlLinkConnection& link, const Options& options, pid_t child,
                  int& child_status, bool& child_ended) {
  // With a child, Accept waits in 100 ms slices so the child ending can be noticed between them.
  // Without one, it waits once for the whole time-out.
  constexpr int kSliceMs = 100;
  long waited_ms = 0;
  for (;;) {
    int wait_ms = child > 0 ? kSliceMs : options.timeout_seconds > 0 ? options.timeout_seconds * 1000 : -1;
    int error = listener.Accept(link, wait_ms);
    // A connection, any error other than a time-out, or no child: the result stands as it is.
    if (error != ETIMEDOUT || child <= 0) return error;
    // The status is kept and child_ended set, so main does not wait for this child again.
    if (::waitpid(child, &child_status, WNOHANG) == child) {
      child_ended = true;
      return ECONNABORTED;
    }
    waited_ms += kSliceMs;
    // The time-out is counted in slices: 300 seconds is 3000 slices of 100 ms, and time spent
    // outside Accept is not counted.
    if (options.timeout_seconds > 0 && waited_ms >= options.timeout_seconds * 1000L) return ETIMEDOUT;
  }
}

// For example, a command ended by SIGTERM (15) gives 143.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kFailure;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseOptions(argc, argv, options, help)) return kFailure;
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  ControlLinkListener listener;
  if (int error = listener.Create(options.link)) {
    std::fprintf(stderr, "tervoskctl: error %d creating the link %s: %s\n", error, options.link.c_str(),
                 std::strerror(error));
    return kFailure;
  }
  pid_t child = options.command.empty() ? 0 : StartCommand(options);
  if (child < 0) return kFailure;

  int child_status = 0;
  bool child_ended = false;
  int result = kFailure;
  ControlLinkConnection link;
  int error = AcceptConsole(listener, link, options, child, child_status, child_ended);
  if (error == 0) {
    // Closed at once so a second console program cannot connect during the exchange.
    listener.Close();  // one console program per run
    result = Converse(link, options);
    link.Close();
  } else if (!child_ended) {
    std::fprintf(stderr, "tervoskctl: error %d waiting for the console program: %s\n", error, std::strerror(error));
  }
  listener.Close();

  // Without a command, the result of the exchange is the exit status.
  if (child <= 0) return result;
  if (!child_ended) {
    // After a final message or a closed link, the command is left to end on its own.
    if (result == kFailure) ::kill(child, SIGTERM);  // a time-out or a broken link: do not wait for ever
    ::waitpid(child, &child_status, 0);
  }
  return ExitStatusOf(child_status);
}
