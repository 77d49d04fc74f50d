// The console program's run: start-up, arguments, options, configuration,
// the routine, the final report and the return code.
#pragma once

#include <span>

// Runs the program with the process arguments (the program itself excluded)
// and returns the exit code.
int RunConsoleProgram(std::span<const char* const> arguments);
