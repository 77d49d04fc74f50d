// Routine T: tests of the server (form R, connectivity, authorization in a
// transaction, the last logon, a new version, forms S and E), with the
// password-expiry note of -T and -U together with -D.
#pragma once

#include <ctime>
#include <string>

#include "protocol/control_record.h"

struct RunState;
struct RoutineRun;
struct RoutineCall;

// The operation of the first test option present in the order R, C, T, U, V,
// S; 0 when none is given.
int TestOperationOf(const RoutineCall& call);

// The note on the password expiry of the answer (offset 184, yyyymmdd),
// with limit_days (the -D value, or 0 for the digit at 193). Appends the
// note to text and returns the code: 1 never expires or expires after the
// limit, 0 within it, 2 a bad date.
int PasswordExpiryNote(const ControlRecord& answer, int limit_days, std::time_t now, std::string& text);

// The routine; its return code with the final message in MessageText.
int RunTestRoutine(RunState& state, RoutineRun& run);
