// The parsed call of the console program: routine letter, the option table of
// the letters A to Z and the two positional arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Value classes of an option.
inline constexpr std::int32_t kOptionAbsent = 0;
inline constexpr std::int32_t kOptionLetterValue = 1;  // empty, or only its first character is not a digit ("R5")
inline constexpr std::int32_t kOptionDigits = 2;       // digits only ("007")
inline constexpr std::int32_t kOptionText = 3;         // anything else ("12A", "A1B")

struct OptionEntry {
  std::int32_t option_class = kOptionAbsent;
  std::int32_t length = 0;
  std::string value;  // as typed, or the first line of the named file for "-X:file"
};

using OptionTable = std::array<OptionEntry, 26>;

inline constexpr std::size_t kMaxPositionalArguments = 2;
inline constexpr std::size_t kMaxPositionalLength = 255;

struct PositionalArguments {
  std::array<std::string, kMaxPositionalArguments> values;
  int count = 0;
};

inline constexpr char kNoRoutineLetter = '@';
inline constexpr char kLogoutDoneLetter = 'l';

struct RoutineCall {
  char routine_letter = kNoRoutineLetter;
  int routine_kind = 0;
  OptionTable options;
  PositionalArguments positional;
};

// The entry of an option letter, either case; an absent entry for anything
// that is not a letter.
const OptionEntry& OptionOf(const RoutineCall& call, char letter);
inline bool OptionPresent(const RoutineCall& call, char letter) {
  return OptionOf(call, letter).option_class > kOptionAbsent;
}
