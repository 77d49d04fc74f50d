// Console answer prompt: echo or masking, allowed answers, digits only,
// cancel keys and a time-out. Reads a line from standard input instead when
// standard input is not a terminal (end of input is an empty answer).
#pragma once

#include <span>
#include <string_view>

#include "common/console_status.h"

inline constexpr int kInputAllowedOnly = 0x01;  // answer must be one of the allowed answers
inline constexpr int kInputDigitsOnly = 0x02;   // answer must be all digits
inline constexpr int kInputPad = 0x04;          // pad the stored answer with spaces to the maximum
inline constexpr int kInputEscCancels = 0x08;   // Esc and extended keys cancel
inline constexpr int kInputUpperCase = 0x20;    // upper-case a-z in the stored answer
inline constexpr int kInputMask = 0x40;         // echo '*' instead of the key

inline constexpr int kInputMaxLength = 257;

inline constexpr int kInputEmpty = 0;
inline constexpr int kInputAllowed = 1;          // under kInputAllowedOnly
inline constexpr int kInputRefused = -1;         // not allowed, or not all digits
inline constexpr int kInputCancelled = -2;       // Esc or extended key under kInputEscCancels
inline constexpr int kInputTimedOutOrBad = -3;   // time-out, or bad arguments

// Prints prompt (code page 1252, may be empty) and reads an answer of at most
// max_length characters (0: the length of the NUL-terminated text answer
// already holds). The answer is stored NUL-terminated, so answer must hold
// max_length + 1 characters. allowed lists the allowed answers, each
// max_length wide, one after another (at least two under kInputAllowedOnly).
// timeout_seconds <= 0: no time-out.
// Result: under kInputAllowedOnly 1 or -1; under kInputDigitsOnly the length or
// -1; otherwise the length. 0 empty answer, -2 cancelled, -3 time-out or bad
// arguments. Nothing is stored for an empty answer or a negative result.
// Characters typed in UTF-8 are stored as their code page 1252 byte. The
// time-out applies to a terminal only: a line from a pipe or file ends with
// its line end or the end of input. The line end printed after the answer
// leaves no transient line pending.
int ConsoleInput(ConsoleState& console, std::string_view prompt, std::span<char> answer, int flags,
                 int max_length, std::string_view allowed = {}, int timeout_seconds = 0);
