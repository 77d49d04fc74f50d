// What the global options and the program's place change in a run: the
// RunFlags of -Q, -M, -X and -Z, the log file of -Z, and the development
// configuration.
#pragma once

#include <string_view>

struct RunState;

inline constexpr std::size_t kMaxLogPath = 255;

// RunFlags from -Q, -M and -X.
void SetRunFlagsFromOptions(RunState& state);

// -Z with a file name: that file becomes the log file when it exists or its
// directory does (as a full path of at most kMaxLogPath characters); -Z
// without a usable name turns logging off.
void SelectLogFile(RunState& state);

// The development configuration: a configuration file longer than 100 bytes
// in a directory /DESENV/GOLM... (any case) of the path.
bool IsDevelopmentConfiguration(std::string_view configuration_path);
