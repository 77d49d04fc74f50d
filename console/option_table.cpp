// Reading the option table by letter.
#include "console/option_table.h"

#include "common/text_field.h"

const OptionEntry& OptionOf(const RoutineCall& call, char letter) {
  // Letters outside A to Z get this static empty entry, so a reference can always be returned.
  static const OptionEntry absent;
  letter = UpperAscii(letter);
  if (letter < 'A' || letter > 'Z') return absent;
  return call.options[static_cast<std::size_t>(letter - 'A')];
}
