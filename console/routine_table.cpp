// Routine letter lookup.
#include "console/routine_table.h"

#include "common/text_field.h"

int RoutineKindOf(char letter) {
  letter = UpperAscii(letter);
  if (letter < 'A' || letter > 'Z') return kNoRoutine;
  // Each letter indexes its own digit character; subtracting '0' turns it into the kind.
  return kRoutineTable[letter - 'A'] - '0';
}
