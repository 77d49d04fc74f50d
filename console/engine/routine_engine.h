// The online routine engine: the common course of the server routines
// (control record, transmission buffer, operation, sessions, final message)
// and the routines it holds: L (logon, password change, configuration
// download), the configuration download of D -C, and routine E (send,
// console/engine/send_routine.h).
#pragma once

struct RunState;
struct RoutineCall;

// True for the routines this engine runs.
bool EngineRunsRoutine(const RoutineCall& call);

// Runs the routine after a successful logon step; its return code, with the
// final message in MessageText.
int RunRoutineEngine(RunState& state);
