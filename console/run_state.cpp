// MessageText, the final message of the run.
#include "console/run_state.h"

#include <cstdarg>
#include <cstdio>

void SetMessageText(RunState& state, std::string_view text) {
  state.message_text.assign(text.substr(0, kMessageTextSize - 1));
}

#pragma GCC diagnostic push
// The formats are the program's own texts, often converted to code page 1252
// at compile time, so they reach here as pointers rather than literals.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void FormatMessageText(RunState& state, const char* format, ...) {
  char text[kMessageTextSize];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  state.message_text = text;
}
#pragma GCC diagnostic pop
