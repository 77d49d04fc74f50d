// Console status lines: permanent lines, and transient lines that the next
// status line overwrites in place.
#include "common/console_status.h"

#include <algorithm>
#include <string>

#include "platform/code_page.h"
#include "platform/console_keys.h"

void ConsoleWrite(ConsoleState& console, std::string_view text) {
  const std::string converted = Cp1252ToUtf8(text);
  std::fwrite(converted.data(), 1, converted.size(), console.out);
  std::fflush(console.out);
}

int ConsoleStatus(ConsoleState& console, std::string_view text, int flags, int width) {
  if (width <= 0 || width > kStatusMaxWidth) width = kStatusMaxWidth;
  const auto limit = static_cast<std::size_t>(width);
  text = text.substr(0, std::min({text.find('\0'), text.size(), limit}));
  const std::size_t shown = (flags & kStatusPad) ? limit : text.size();

  // Back over the pending transient line: blank out what the new text will
  // not cover, then step back over the rest, which the new text overwrites.
  std::string line;
  line.reserve(3 * static_cast<std::size_t>(console.pending_transient) + shown + 1);
  for (auto remaining = static_cast<std::size_t>(console.pending_transient); remaining > 0; --remaining)
    line += shown < remaining ? "\b \b" : "\b";
  line += text;
  line.append(shown - text.size(), ' ');

  int result = static_cast<int>(shown);
  if ((flags & kStatusCheckKey) && KeyWaiting()) {
    if (flags & kStatusTransient)
      while (KeyWaiting()) ReadKey();
    flags &= ~kStatusTransient;
    result = kStatusKeyPressed;
  }
  if (!(flags & (kStatusTransient | kStatusNoNewLine))) line += '\n';
  console.pending_transient = (flags & kStatusTransient) ? static_cast<int>(shown) : 0;
  ConsoleWrite(console, line);
  return result;
}
