// The command-line grammar: routine letter, options "-X" or "/X" with their
// value written behind the letter, and up to two positional arguments.
#pragma once

#include <span>
#include <string_view>

#include "console/option_table.h"

// Longest option token accepted (trailing blanks removed); a value read from
// a file ("-X:file") is its first line of at most kMaxOptionFileLine characters.
inline constexpr std::size_t kMaxOptionToken = 254;
inline constexpr int kMaxOptionFileLine = 251;

// Parses the tokens in order into call and returns how many it accepted. It
// stops at the first token it cannot accept: an option letter outside A to Z,
// an option given twice, a "-X:file" whose file cannot be read or whose first
// line is empty or too long, a first non-option token that is not a routine
// letter, a third positional argument, or a token longer than its limit. The
// call is valid only when every token was accepted and a routine letter set.
int ParseArguments(std::span<const std::string_view> tokens, RoutineCall& call);

// The class of an option value (kOptionLetterValue for an empty one).
int OptionValueClass(std::string_view value);
