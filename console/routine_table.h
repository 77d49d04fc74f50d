// The routine letters of the console program and their kinds.
#pragma once

// One digit per letter A to Z: 1 online routine (L E R V D T), 2 local routine
// after the logon check or offline (I O Z C), 4 help (H), 0 not a routine.
inline constexpr char kRoutineTable[] = "00211004200100200101010002";

enum RoutineKind : int {
  kNoRoutine = 0,
  kOnlineRoutine = 1,
  kLocalRoutine = 2,
  kHelpRoutine = 4,
};

// The kind of a routine letter, either case; 0 for anything else.
int RoutineKindOf(char letter);
