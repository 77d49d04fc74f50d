// Running the routine of a parsed call.
#pragma once

struct RunState;

// The routine's result: 5 for an invalid call or routine H (the ending shows
// the help), otherwise the routine's return code.
int DispatchRoutine(RunState& state);
