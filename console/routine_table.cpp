// Routine letter lookup.
#include "console/routine_table.h"

int RoutineKindOf(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return kNoRoutine;
  return kRoutineTable[letter - 'A'] - '0';
}
