// Console status lines: permanent lines, and transient lines that the next
// status line overwrites in place (progress counters).
#pragma once

#include <cstdio>
#include <string_view>

// What the terminal holds between calls: where console text goes and how many
// characters of the last transient line are still on screen. One instance per
// process, owned by the program's run state and passed to every prompt.
struct ConsoleState {
  std::FILE* out = stdout;
  int pending_transient = 0;  // 0 after a permanent line
};

inline constexpr int kStatusTransient = 0x01;  // no line end; the next call erases it
inline constexpr int kStatusNoNewLine = 0x02;  // no line end, but permanent
inline constexpr int kStatusPad = 0x04;        // pad with spaces to the width
inline constexpr int kStatusCheckKey = 0x08;   // report a waiting key press

inline constexpr int kStatusMaxWidth = 255;
inline constexpr int kStatusKeyPressed = -1;

// Writes code page 1252 text to the console's output in the terminal's
// character set, and flushes it.
void ConsoleWrite(ConsoleState& console, std::string_view text);

// Shows text (code page 1252) cut to width characters (0 or above 255: 255),
// after erasing the pending transient line. Returns the number of characters
// shown, or kStatusKeyPressed when kStatusCheckKey found a key waiting: the
// line is then shown as permanent and, under kStatusTransient, the waiting
// keys are dropped.
int ConsoleStatus(ConsoleState& console, std::string_view text, int flags, int width = 0);
