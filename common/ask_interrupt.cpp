// The interrupt check of long console tasks: when a key has been pressed,
// ask whether to stop.
#include "common/ask_interrupt.h"

#include <array>
#include <string>

#include "common/console_input.h"

namespace {

constexpr int kQuestionTimeoutSeconds = 10;

}  // namespace

int AskInterrupt(ConsoleState& console, std::string_view status, std::string_view stopped_text,
                 std::string_view resumed_text, std::string_view question) {
  // Without a waiting key the status stays transient and the task goes on without a question.
  if (ConsoleStatus(console, status, kStatusTransient | kStatusCheckKey) != kStatusKeyPressed) return kInterruptGoOn;

  std::array<char, 2> answer{};
  // Only S or N, folded to upper case, one character long, are taken; answer holds that character
  // and one more char.
  const int result = ConsoleInput(console, question.empty() ? "Interrompe o programa [SN]? " : question, answer,
                                  kInputAllowedOnly | kInputUpperCase, 1, "SN", kQuestionTimeoutSeconds);
  // Any result other than kInputAllowed with an S counts as N.
  const bool stop = result == kInputAllowed && answer[0] == 'S';

  std::string line;
  if (stop)
    line = stopped_text.empty() ? "Programa interrompido (" + std::string(status) + ")" : std::string(stopped_text);
  else
    line = resumed_text.empty() ? "Programa retomado (" + std::string(status) + ")" : std::string(resumed_text);
  // Flags 0 print the line as permanent, so the screen keeps a record of whether the task stopped
  // or resumed.
  ConsoleStatus(console, line, 0);
  return stop ? kInterruptStop : kInterruptGoOn;
}
