// Routine V: is a file waiting for the operator's unit, or an answer to a
// protocol (-N)? One session of operation 61; the answer's detail says, and
// the protocol found goes to the protocol-number file in the form of -O.
#pragma once

#include <string>

#include "protocol/control_record.h"

struct RunState;
struct RoutineRun;

inline constexpr int kVerifyNothing = 21;          // nothing waits
inline constexpr int kVerifyNoAnswer = 24;         // no answer to the -N protocol
inline constexpr int kVerifyFileWaits = 20;
inline constexpr int kVerifyAnswerWaits = 22;
inline constexpr int kVerifyAnswerTaken = 23;      // the answer was already received

// The detail of the result and the routine's code from the answer's detail
// and record; offset 154 becomes "00000000" when nothing was found.
int VerifyOutcome(ControlRecord& answer, std::int32_t answer_detail, bool protocol_given, std::int32_t& detail);

// The line of the protocol-number file for -O "0" (or none), "1" or "2".
std::string VerifyProtocolLine(const ControlRecord& answer, char form);

// The routine; its return code with the final message in MessageText.
int RunVerifyRoutine(RunState& state, RoutineRun& run);
