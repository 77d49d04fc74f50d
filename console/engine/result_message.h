// The console's final message of a server routine, from the configuration's
// message table and what the routine's sessions left.
#pragma once

#include <string>

struct RunState;
struct RoutineRun;

// BuildResultMessage with the run's table and texts: %22 the routine's local
// file, %23 its first positional argument, %24 the program directory, %25
// the value of -I.
std::string ResultMessage(const RunState& state, const RoutineRun& run);
