// Reading the option table by letter.
#include "console/option_table.h"

const OptionEntry& OptionOf(const RoutineCall& call, char letter) {
  static const OptionEntry absent;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return absent;
  return call.options[static_cast<std::size_t>(letter - 'A')];
}
