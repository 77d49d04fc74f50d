// The interrupt check of long console tasks: when a key has been pressed,
// ask whether to stop.
#pragma once

#include <string_view>

#include "common/console_status.h"

inline constexpr int kInterruptStop = 0;
inline constexpr int kInterruptGoOn = 1;

// Shows status as a transient line. With a key waiting, asks question
// (default "Interrompe o programa [SN]? ", ten-second time-out; anything but S
// means N) and prints stopped_text or resumed_text as a permanent line
// (defaults "Programa interrompido (<status>)" and "Programa retomado
// (<status>)"). Given texts are printed as they stand.
// Returns kInterruptStop on S, else kInterruptGoOn.
int AskInterrupt(ConsoleState& console, std::string_view status, std::string_view stopped_text = {},
                 std::string_view resumed_text = {}, std::string_view question = {});
