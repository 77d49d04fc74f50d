// Routine D apart from -C: the program update (-V, operation 34) received
// into "ar" or "<stem>.exe" in a directory, and the directives on one
// protocol: destine it to an institution (-I, 67), register an event (-E,
// 68 or 80), prepare it, make it available again or delete it from the
// download list (-P, -R, -A; 81, or 82 for administration).
#pragma once

struct RunState;
struct RoutineRun;

inline constexpr int kOperationUpdate = 34;
inline constexpr int kOperationDestine = 67;
inline constexpr int kOperationEvent = 68;
inline constexpr int kOperationEventAnySituation = 80;
inline constexpr int kOperationProtocolDirective = 81;
inline constexpr int kOperationProtocolDirectiveAdministration = 82;

// Fills the directive's fields and operation into run; 0, or the routine's
// code with MessageText set (3 options, 2 the A/R/P rule or authorization).
int PrepareDirective(RunState& state, RoutineRun& run);

// The routine; its return code with the final message in MessageText.
int RunDirectiveRoutine(RunState& state, RoutineRun& run);
