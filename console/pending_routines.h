// The routines and the logon step that this build of the console program
// does not hold yet. Each ends the run with a message saying so and code 3.
#pragma once

struct RunState;

inline constexpr int kLogonForRoutineL = 1;
inline constexpr int kLogonCheck = 2;

// The logon step: true when the operator's logon holds.
bool RunLogonStep(RunState& state, int mode);
// Routines L, E, R, V, D and T.
int RunOnlineRoutine(RunState& state);
