// Operator identifiers. The internal form is 20 bytes: the unit code in bytes
// 0-9 (a 5-letter unit of the central institution or a 9-digit institution
// and dependency code), the operator's name in bytes 10-19, both left-aligned
// and space-padded. Users type the unit, "." or "/", and the operator; a
// 9-digit code may be typed as 5 digits, a separator and 4 digits.
#pragma once

#include <span>
#include <string_view>

inline constexpr int kUserIdSize = 20;

// NormalizeUserId flags.
inline constexpr unsigned kUserIdTerminate = 0x01;    // NUL after the 20 bytes
inline constexpr unsigned kUserIdStopAtSpace = 0x40;  // measure the typed text up to its first space

// FormatUserId flags.
inline constexpr unsigned kUserIdSlash = 0x02;         // separator "/" instead of "."
inline constexpr unsigned kUserIdSplitCode = 0x08;     // a 9-digit code as 5 + separator + 4
inline constexpr unsigned kUserIdReturnLength = 0x10;  // result: the significant length of the text

// Turns a typed identifier (read over 20 bytes) into the internal form,
// upper-cased, in destination (20 bytes, 21 with kUserIdTerminate). Returns the
// measured length for unit + separator + operator, 1 for a bare 5-character
// unit, 2 for a bare 9-character unit, 0 for a text already in internal form,
// and -1 (nothing written) for anything else or a destination too small.
int NormalizeUserId(std::span<char> destination, std::string_view external, unsigned flags);

// Turns an internal identifier back into the typed form: unit, separator,
// operator (with its padding). An identifier without operator or with a unit
// that is neither 5 nor 9 long is copied unchanged. kUserIdTerminate ends the
// text after its significant length. Returns the significant length with
// kUserIdReturnLength, else the length of the unit part before the operator
// (5, 9, 10 for 5 + separator + 4 or for a copied unit; 0 without operator);
// -1 (nothing written) when the destination is too small (22 bytes always do).
int FormatUserId(std::span<char> destination, std::string_view internal, unsigned flags);
