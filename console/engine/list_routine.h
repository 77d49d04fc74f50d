// Routine R asking for a list or a detail (-R): the operation of the list
// letter, the control-record fields of -E, -F, -T, -I, -C, -O, -L and the
// administration forms, one session into "<stem>.rec" (or the named file),
// and the post-processing of the details X and S.
#pragma once

#include <ctime>
#include <string>

#include "protocol/control_record.h"

struct RunState;
struct RoutineRun;

inline constexpr int kOperationListWaiting = 31;
inline constexpr int kOperationListAll = 32;
inline constexpr int kOperationListThird = 33;
inline constexpr int kOperationDetail = 40;
inline constexpr int kOperationListProtocol = 42;
inline constexpr int kOperationListSummary = 43;
inline constexpr int kOperationListFourth = 46;

// The operation of a -R value (its first character, upper-cased).
int ListOperationOf(char letter);

// Fills the list fields of the record from the call; `now` is the reference
// time of -L. 0, or 3 with MessageText set.
int PrepareListRecord(RunState& state, ControlRecord& record, char letter, std::time_t now);

// The detail X rewritten in its short form; the detail S replaced by the
// institution's SHA-1. 0, or 2 with MessageText set. detail_status gets 10
// or 11 for S (a digest, or none and the file removed).
int PostProcessDetail(RunState& state, const std::string& path, char letter, int& detail_status);

// The routine; its return code with the final message in MessageText.
int RunListRoutine(RunState& state, RoutineRun& run);
