// The console program's grammar on arbitrary tokens, and the argument file
// that a run named by its only argument reads and splits into tokens.
// Input: the first line is the text of the file that "-X:name" options read;
// then either a line "@" followed by the argument file's bytes, or up to 25
// lines, each one token. Beyond not crashing: the accepted count, the routine
// letter, option classes and value lengths, and the positional arguments stay
// within their limits, and an argument file never gives more than 20 tokens.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/argument_sources.h"
#include "console/parse_arguments.h"
#include "console/routine_table.h"
#include "console/run_state.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kMaxFuzzTokens = 25;

// The scratch directory, and a sink for what the argument sources print.
class Scratch {
 public:
  Scratch() : directory_("args"), null_output_(std::fopen("/dev/null", "w")) {
    if (null_output_ == nullptr) std::abort();
  }
  ~Scratch() { std::fclose(null_output_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string path() const { return directory_.root().string(); }
  std::FILE* null_output() const { return null_output_; }

 private:
  FuzzScratch directory_;
  std::FILE* null_output_;
};

// "-X:name" reads a file: the name is kept inside the scratch directory
// ("/" becomes "_"), so that no input makes the target read a device or a
// file of the machine. "v" there holds the value text of the input.
std::string ConfinedToken(std::string_view token, const std::string& directory) {
  std::string_view typed = token;
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  if (typed.size() < 4 || (typed[0] != '-' && typed[0] != '/') || typed[2] != ':') return std::string(token);
  std::string name(typed.substr(3));
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(token.substr(0, 3)) + directory + "/" + name + std::string(token.substr(typed.size()));
}

void CheckCall(const RoutineCall& call, int accepted, std::size_t tokens) {
  if (accepted < 0 || static_cast<std::size_t>(accepted) > tokens) std::abort();
  if (call.routine_letter != kNoRoutineLetter &&
      (call.routine_letter < 'A' || call.routine_letter > 'Z' || RoutineKindOf(call.routine_letter) == kNoRoutine ||
       call.routine_kind != RoutineKindOf(call.routine_letter)))
    std::abort();
  for (const OptionEntry& entry : call.options) {
    if (entry.option_class == kOptionAbsent) {
      if (!entry.value.empty() || entry.length != 0) std::abort();
      continue;
    }
    if (entry.option_class != OptionValueClass(entry.value)) std::abort();
    if (entry.length != static_cast<std::int32_t>(entry.value.size())) std::abort();
    // The letter and its hyphen or slash leave 252 characters of a token.
    if (entry.value.size() > kMaxOptionToken - 2) std::abort();
  }
  if (call.positional.count < 0 || call.positional.count > static_cast<int>(kMaxPositionalArguments)) std::abort();
  for (int i = 0; i < call.positional.count; ++i)
    if (call.positional.values[static_cast<std::size_t>(i)].size() > kMaxPositionalLength) std::abort();
}

void ParseConfined(std::span<const std::string_view> tokens, const std::string& directory) {
  std::vector<std::string> confined;
  confined.reserve(tokens.size());
  for (std::string_view token : tokens) confined.push_back(ConfinedToken(token, directory));
  const std::vector<std::string_view> views(confined.begin(), confined.end());
  RoutineCall call;
  const int accepted = ParseArguments(views, call);
  CheckCall(call, accepted, views.size());
}

void RunArgumentFile(std::string_view bytes, const Scratch& scratch) {
  const std::string path = scratch.path() + "/arguments.txt";
  WriteBytes(path, bytes);
  RunState state;
  state.console.out = scratch.null_output();
  const std::array<const char*, 1> arguments = {path.c_str()};
  const bool obtained = ObtainTokens(state, arguments);
  if (state.tokens.size() > kMaxTokens) std::abort();
  if (!obtained) return;
  // The file was read: its tokens lie in the argument line, all of them or
  // none when there are too many.
  if (state.token_count <= kMaxTokens && state.tokens.size() != state.token_count) std::abort();
  if (state.token_count > kMaxTokens && !state.tokens.empty()) std::abort();
  const char* line = state.argument_line.data();
  for (std::string_view token : state.tokens)
    if (token.data() < line || token.data() + token.size() > line + state.argument_line.size()) std::abort();
  ParseConfined(state.tokens, scratch.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  WriteBytes(scratch.path() + "/v", NextLine(input));

  std::string_view rest = input;
  if (NextLine(rest) == "@") {
    RunArgumentFile(rest, scratch);
    return 0;
  }
  std::vector<std::string_view> tokens;
  while (!input.empty() && tokens.size() < kMaxFuzzTokens) tokens.push_back(NextLine(input));
  ParseConfined(tokens, scratch.path());
  return 0;
}
