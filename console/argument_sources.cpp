// The token list of the run from its argument source.
#include "console/argument_sources.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/console_input.h"
#include "common/console_status.h"
#include "common/cp1252_literal.h"
#include "common/split_fields.h"
#include "common/text_field.h"
#include "console/control_pipe.h"
#include "console/run_state.h"

namespace {

// Splits argument_line into the token list. One field more than the limit is
// asked for, so that a line with too many arguments makes the call invalid
// like a command line with too many, instead of losing the ones at its end.
void SplitArgumentLine(RunState& state) {
  std::array<std::string_view, kMaxTokens + 1> fields;
  int count = SplitFields(state.argument_line, fields, ' ');
  state.token_count = static_cast<std::size_t>(count);
  state.tokens.clear();
  if (state.token_count <= kMaxTokens) state.tokens.assign(fields.begin(), fields.begin() + count);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

enum class ArgumentFileRead { kRead, kEmpty, kUnreadable };

// Whether an argument file's text calls routine L: its first token that is
// not an option is the letter L, in either case. Tokens are cut at blanks
// and line ends, a quote around a token does not count.
bool CallsLogon(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  while (!text.empty()) {
    std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    std::string_view token = text.substr(0, text.find_first_of(kBlanks));
    text.remove_prefix(token.size());
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') token = token.substr(1, token.size() - 2);
    if (token.starts_with('-') || token.starts_with('/')) continue;
    return token == "L" || token == "l";
  }
  return false;
}

// Reads the whole argument file into argument_line, trailing line ends
// dropped. A file too long for the line is refused as unreadable: cutting it
// would silently drop arguments. The file of a logon holds a password: it is
// deleted once read, also when its line is then refused or does not parse.
ArgumentFileRead ReadArgumentFile(RunState& state, const std::string& path) {
  if (path.size() > kMaxArgumentFileName) return ArgumentFileRead::kUnreadable;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return ArgumentFileRead::kUnreadable;
  // Room for the longest accepted line and a few line ends behind it.
  std::array<char, kMaxArgumentFileBytes + 64> content;
  std::size_t size = std::fread(content.data(), 1, content.size(), file.get());
  const bool failed = std::ferror(file.get()) != 0;
  file.reset();
  if (CallsLogon(std::string_view(content.data(), size))) std::remove(path.c_str());
  if (failed || size == content.size()) return ArgumentFileRead::kUnreadable;
  while (size > 0 && (content[size - 1] == '\r' || content[size - 1] == '\n')) --size;
  if (size > kMaxArgumentFileBytes) return ArgumentFileRead::kUnreadable;
  if (size == 0) return ArgumentFileRead::kEmpty;
  std::memcpy(state.argument_line.data(), content.data(), size);
  state.argument_line[size] = '\0';
  return ArgumentFileRead::kRead;
}

// The only argument: a routine letter alone, "-W<name>" for the control pipe,
// or the name of an argument file.
bool TakeSingleArgument(RunState& state) {
  std::string_view token = state.tokens[0];
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  std::string upper = UpperCasedAscii(token);
  bool pipe = upper.size() >= 3 && upper.starts_with("-W");

  if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'Z') {
    state.argument_source = ArgumentSource::kRoutineLetterAlone;
    state.argument_line[0] = upper[0];
    state.argument_line[1] = '\0';
    state.tokens.assign(1, std::string_view(state.argument_line.data(), 1));
    return true;
  }
  if (pipe) {
    state.argument_source = ArgumentSource::kControlPipe;
    std::string name(token.substr(2));
    if (!OpenControlPipe(state, name)) return false;
    SplitArgumentLine(state);
    return true;
  }
  // File names keep their case here: the file is opened as typed.
  state.argument_source = ArgumentSource::kArgumentFile;
  state.argument_file_name.assign(token);
  switch (ReadArgumentFile(state, state.argument_file_name)) {
    case ArgumentFileRead::kRead:
      SplitArgumentLine(state);
      return true;
    case ArgumentFileRead::kUnreadable:
      FormatMessageText(state, "Erro de leitura no arquivo %s.", upper.c_str());
      break;
    case ArgumentFileRead::kEmpty:
      break;
  }
  ConsoleStatus(state.console, state.message_text, 0);
  return false;
}

}  // namespace

bool ObtainTokens(RunState& state, std::span<const char* const> arguments) {
  if (!arguments.empty()) {
    state.argument_source = ArgumentSource::kCommandLine;
    state.token_count = arguments.size();
    if (arguments.size() > kMaxTokens) return true;
    state.tokens.assign(arguments.begin(), arguments.end());
  } else {
    state.argument_source = ArgumentSource::kPrompt;
    state.run_flags |= kRunPrompted;
    int length = ConsoleInput(state.console, "Informe parâmetros: "_cp, state.argument_line, 0,
                              static_cast<int>(kMaxPromptAnswer));
    if (length <= 0) return true;
    SplitArgumentLine(state);
  }
  if (state.tokens.size() == 1) return TakeSingleArgument(state);
  return true;
}
