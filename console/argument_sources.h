// Where the run's arguments come from: the command line, a line typed at the
// prompt, an argument file named by the only argument, or the argument line
// that a controlling program sends over the control pipe ("-W<name>").
#pragma once

#include <span>

struct RunState;

inline constexpr std::size_t kMaxPromptAnswer = 121;
inline constexpr std::size_t kMaxArgumentFileName = 255;
inline constexpr std::size_t kMaxArgumentFileBytes = 511;

// Fills the token list. More than 20 tokens leave it empty with their count
// kept, which makes the call invalid. False when the run must end at once
// with code 5: an argument file that cannot be read or is empty, or a control
// pipe that did not deliver an argument line (the reason has been shown).
bool ObtainTokens(RunState& state, std::span<const char* const> arguments);
