// The logon step: who the operator is for this run. Routine L takes user and
// password from its options and writes the credentials file; every other
// server routine reads that file and checks that it was made here by this
// program version; -J and -K name another operator for one run. After a
// logon operation the authorization flags of the server's answer are stored.
#pragma once

#include <string_view>

#include "protocol/control_record.h"

struct RunState;

inline constexpr int kLogonModeRoutineL = 1;
inline constexpr int kLogonModeCheck = 2;
inline constexpr int kLogonModeAlternative = 3;  // -J and -K: another operator for this run only
inline constexpr int kLogonModeStore = -1;       // after a logon operation: keep the answer's flags

inline constexpr std::size_t kPasswordMin = 6;
inline constexpr std::size_t kPasswordMax = 8;

// True when the unit part of a typed user (before the first "." or "/",
// either case) is 9 letters or digits beginning with a digit, or 5 letters.
bool UnitPartValid(std::string_view typed_user);
bool PasswordLengthValid(std::string_view password);

// Logon with mode 1 or 2: true when the operator is identified. False leaves
// MessageText; after the logout of routine L (-U alone) the routine letter
// becomes "l". Mode kLogonModeStore with the answer's record: copies its
// authorization flags into the credentials file, unless -Y, -J or -K.
bool Logon(RunState& state, int mode, const ControlRecord* answer = nullptr);
