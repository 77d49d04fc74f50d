// RunFlags, the log file of -Z and the development configuration test.
#include "console/run_options.h"

#include <filesystem>

#include "common/file_status.h"
#include "common/text_field.h"
#include "console/run_state.h"

void SetRunFlagsFromOptions(RunState& state) {
  const RoutineCall& call = state.call;
  // Bits are only ever added here, so flags set earlier in the run are kept.
  if (OptionPresent(call, 'Q')) state.run_flags |= kRunQuiet;
  if (OptionPresent(call, 'M')) state.run_flags |= kRunResultFile;
  if (OptionPresent(call, 'X')) {
    state.run_flags |= kRunInteractive;
    const std::string& value = OptionOf(call, 'X').value;
    // Only a value of exactly "X" or "x" adds the message trace; -X with any other value is just
    // interactive.
    if (value == "X" || value == "x") state.run_flags |= kRunTraceMessages;
  }
}

void SelectLogFile(RunState& state) {
  const OptionEntry& option = OptionOf(state.call, 'Z');
  // Without -Z the log path set from the program directory stays as it is.
  if (option.option_class == kOptionAbsent) return;
  if (option.length > 0) {
    std::error_code error;
    // A relative name is resolved against the process's current directory, and a failure to
    // resolve it counts as a path error.
    std::string path = std::filesystem::absolute(option.value, error).string();
    int kind = 0;
    int status = error ? kPathError : GetFileStatus(path, 0, &kind);
    // Anything else, including an empty -Z value, a directory or a path over kMaxLogPath, falls
    // through to turning logging off.
    if (path.size() <= kMaxLogPath && ((status == kPathExists && kind == kKindFile) || status == kPathMissing)) {
      state.files.log = std::move(path);
      return;
    }
  }
  state.run_flags |= kRunNoLog;
}

bool IsDevelopmentConfiguration(std::string_view configuration_path) {
  // On the original platform the program lived in \DESENV\GOLM... of any
  // drive; here any directory DESENV holding a GOLM... directory counts.
  constexpr std::string_view kMarker = "/DESENV/GOLM";
  bool found = false;
  // Each start offset is tried, and the path's characters are upper-cased before the comparison,
  // so "/desenv/golm" matches too.
  for (std::size_t at = 0; !found && at + kMarker.size() <= configuration_path.size(); ++at) {
    found = true;
    for (std::size_t i = 0; found && i < kMarker.size(); ++i) {
      found = UpperAscii(configuration_path[at + i]) == kMarker[i];
    }
  }
  if (!found) return false;
  int kind = 0;
  std::int32_t size = 0;
  // The marker alone is not enough: the path must be an existing regular file of more than 100
  // bytes.
  return GetFileStatus(configuration_path, 0, &kind, &size) == kPathExists && kind == kKindFile && size > 100;
}
