// Token-by-token parsing of the console program's call.
#include "console/parse_arguments.h"

#include <array>
#include <cstring>

#include "common/file_status.h"
#include "common/read_line.h"
#include "common/text_field.h"
#include "console/routine_table.h"

namespace {

std::string_view WithoutTrailingBlanks(std::string_view token) {
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  return token;
}

// "/" also begins absolute paths: "/D4010" is option D, "/home/op/x" a file.
// A token is taken as an option only when it looks like one ("/", a letter, no
// further "/") and names nothing that exists.
bool IsSlashOption(std::string_view token) {
  if (token.size() < 2 || token[0] != '/' || !IsAsciiLetter(token[1])) return false;
  if (token.find('/', 1) != std::string_view::npos) return false;
  return GetFileStatus(token, 0) != kPathExists;
}

// The first line of the file named in "-X:file", or false when the file cannot
// be opened, its first line is empty or longer than kMaxOptionFileLine.
bool ReadOptionFile(std::string_view file_name, std::string& line) {
  std::array<char, kMaxOptionToken + 2> buffer{};
  std::memcpy(buffer.data(), file_name.data(), file_name.size());
  LineFile file;
  int length = ReadLine(file, buffer, -kMaxOptionFileLine);
  if (length <= 0) return false;
  line.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

bool AcceptOption(std::string_view token, RoutineCall& call) {
  if (token.size() > kMaxOptionToken) return false;
  char letter = UpperAscii(token[1]);
  if (letter < 'A' || letter > 'Z') return false;
  OptionEntry& entry = call.options[static_cast<std::size_t>(letter - 'A')];
  if (entry.option_class > kOptionAbsent) return false;
  std::string_view value = token.substr(2);
  std::string text;
  if (value.size() > 1 && value[0] == ':') {
    // The file name is opened as typed: file names on this system keep their case.
    if (!ReadOptionFile(value.substr(1), text)) return false;
  } else {
    text.assign(value);
  }
  entry.option_class = OptionValueClass(text);
  entry.length = static_cast<std::int32_t>(text.size());
  entry.value = std::move(text);
  return true;
}

bool AcceptWord(std::string_view typed, std::string_view token, RoutineCall& call) {
  if (call.routine_letter == kNoRoutineLetter) {
    if (typed.size() != 1) return false;
    int kind = RoutineKindOf(typed[0]);
    if (kind == kNoRoutine) return false;
    call.routine_letter = UpperAscii(typed[0]);
    call.routine_kind = kind;
    return true;
  }
  PositionalArguments& positional = call.positional;
  if (positional.count >= static_cast<int>(kMaxPositionalArguments)) return false;
  if (token.size() > kMaxPositionalLength) return false;
  positional.values[static_cast<std::size_t>(positional.count++)].assign(token);
  return true;
}

}  // namespace

int OptionValueClass(std::string_view value) {
  if (value.empty()) return kOptionLetterValue;
  std::size_t leading = value.size();
  while (leading > 0 && value[leading - 1] >= '0' && value[leading - 1] <= '9') --leading;
  if (leading == 0) return kOptionDigits;
  return leading == 1 ? kOptionLetterValue : kOptionText;
}

int ParseArguments(std::span<const std::string_view> tokens, RoutineCall& call) {
  int accepted = 0;
  for (std::string_view token : tokens) {
    std::string_view typed = WithoutTrailingBlanks(token);
    bool option = typed.size() >= 2 && (typed[0] == '-' || IsSlashOption(typed));
    if (!(option ? AcceptOption(typed, call) : AcceptWord(typed, token, call))) break;
    ++accepted;
  }
  return accepted;
}
