// Routine I: the log file started afresh for a new period or a new version,
// and the program registered in the registry under its name.
#pragma once

#include <string>

struct RunState;

// "Software\Veltrane\<program name>", the key that the installer creates.
std::string ProgramRegistryKey(const RunState& state);

// Runs routine I on the parsed call. Returns 0, 2 (the registry could not be
// opened or written) or 3 (-L and -V together).
int RunInstall(RunState& state);
