// Console answer prompt: echo or masking, allowed answers, digits only,
// cancel keys and a time-out.
#include "common/console_input.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "common/text_field.h"
#include "platform/code_page.h"
#include "platform/console_keys.h"

namespace {

// Input that is not a terminal is read as one line, long enough for answers
// edited with backspaces.
constexpr std::size_t kPipedLineMax = 1024;

// How long the rest of a UTF-8 character may lag behind its first byte.
constexpr int kCharacterWaitMs = 50;

struct Key {
  enum Kind { kCharacter, kEnter, kBackspace, kCancel, kTimedOut } kind;
  char character = 0;  // code page 1252
};

// The keys of the answer: from the terminal, waiting at most until the
// deadline, or from one line of standard input that Enter ends. Characters
// typed in UTF-8 are taken as their code page 1252 byte ("?" when it has none).
class KeySource {
 public:
  explicit KeySource(int timeout_seconds)
      : terminal_(StdinIsTerminal()),
        timed_(timeout_seconds > 0),
        deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds)) {}

  // Reads the line of non-terminal input; a time-out does not apply there.
  void ReadPipedLine() {
    if (!terminal_) line_ = ReadInputLine(kPipedLineMax);
  }

  Key Next() {
    int byte = pushed_back_;
    pushed_back_ = -1;
    if (byte < 0) {
      if (terminal_) {
        if (!WaitUntilDeadline()) return {Key::kTimedOut};
        byte = ReadKey();
      } else {
        byte = next_ < line_.size() ? static_cast<unsigned char>(line_[next_++]) : kKeyEnter;
      }
    }
    if (terminal_ && byte == kExtendedKeyPrefix) {
      ReadKey();  // the key's code, which must not reach the next prompt
      return {Key::kCancel};
    }
    switch (byte) {
      case kEndOfInput:
      case kKeyEnter:
      case '\n':
        return {Key::kEnter};
      case kKeyBackspace:
      case 127:
        return {Key::kBackspace};
      case kKeyEscape:
      case 0:
        return {Key::kCancel};
      default:
        return {Key::kCharacter, CharacterFrom(byte)};
    }
  }

 private:
  // Waits on the terminal for the time that remains, so the wait costs nothing.
  bool WaitUntilDeadline() const {
    if (!timed_) return true;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (WaitForKey(static_cast<int>(left.count()))) return true;
    }
  }

  int NextByte() {
    if (terminal_) return WaitForKey(kCharacterWaitMs) ? ReadKey() : -1;
    return next_ < line_.size() ? static_cast<unsigned char>(line_[next_++]) : -1;
  }

  // A byte that begins a UTF-8 sequence is joined with the bytes that follow
  // it; anything else is a code page 1252 byte already.
  char CharacterFrom(int lead) {
    const int following = lead >= 0xC2 && lead <= 0xDF   ? 1
                          : lead >= 0xE1 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
    std::array<char, 4> sequence{static_cast<char>(lead)};
    for (int i = 1; i <= following; ++i) {
      const int byte = NextByte();
      if (byte < 0x80 || byte > 0xBF) {
        pushed_back_ = byte;
        return static_cast<char>(lead);
      }
      sequence[static_cast<std::size_t>(i)] = static_cast<char>(byte);
    }
    if (following == 0) return static_cast<char>(lead);
    const auto length = static_cast<std::size_t>(following) + 1;
    const std::string converted = Utf8ToCp1252(std::string_view(sequence.data(), length));
    return converted.size() == 1 ? converted[0] : '?';
  }

  bool terminal_;
  bool timed_;
  std::chrono::steady_clock::time_point deadline_;
  std::string line_;
  std::size_t next_ = 0;
  int pushed_back_ = -1;
};

// Entries of allowed are width wide, one after another; the stored answer
// matches an entry when the two agree up to the first NUL of the answer.
bool IsAllowed(const char* answer, std::string_view allowed, std::size_t width) {
  for (std::size_t at = 0; at + width <= allowed.size(); at += width)
    if (std::strncmp(answer, allowed.data() + at, width) == 0) return true;
  return false;
}

}  // namespace

int ConsoleInput(ConsoleState& console, std::string_view prompt, std::span<char> answer, int flags, int max_length,
                 std::string_view allowed, int timeout_seconds) {
  if (answer.empty()) return kInputTimedOutOrBad;
  if (max_length == 0) max_length = static_cast<int>(strnlen(answer.data(), answer.size()));
  if (max_length <= 0 || max_length > kInputMaxLength) return kInputTimedOutOrBad;
  const auto max = static_cast<std::size_t>(max_length);
  if (answer.size() < max + 1) return kInputTimedOutOrBad;
  if ((flags & kInputAllowedOnly) && allowed.size() < 2 * max) return kInputTimedOutOrBad;

  KeySource keys(timeout_seconds);
  ConsoleWrite(console, prompt);
  keys.ReadPipedLine();

  std::array<char, kInputMaxLength> typed{};
  std::size_t count = 0;
  int result = 0;
  for (;;) {
    const Key key = keys.Next();
    if (key.kind == Key::kTimedOut) {
      result = kInputTimedOutOrBad;
      break;
    }
    if (key.kind == Key::kEnter) break;
    if (key.kind == Key::kCancel) {
      if (flags & kInputEscCancels) result = kInputCancelled;
      break;
    }
    if (key.kind == Key::kBackspace) {
      if (count > 0) {
        --count;
        ConsoleWrite(console, "\b \b");
      }
      continue;
    }
    const char echo = (flags & kInputMask) ? '*' : key.character;
    ConsoleWrite(console, std::string_view(&echo, 1));
    if (count < max) typed[count++] = key.character;
  }
  ConsoleWrite(console, "\n");
  // The line end has moved past any transient line still on screen.
  console.pending_transient = 0;
  if (result < 0 || count == 0) return result;

  std::copy_n(typed.begin(), count, answer.begin());
  std::size_t stored = count;
  if (flags & kInputPad) {
    std::fill(answer.begin() + static_cast<std::ptrdiff_t>(count), answer.begin() + static_cast<std::ptrdiff_t>(max),
              ' ');
    stored = max;
  }
  answer[stored] = '\0';
  if (flags & kInputUpperCase)
    for (std::size_t i = 0; i < stored; ++i) answer[i] = UpperAscii(answer[i]);

  if (flags & kInputAllowedOnly) return IsAllowed(answer.data(), allowed, max) ? kInputAllowed : kInputRefused;
  if ((flags & kInputDigitsOnly) && !AllDigits(std::string_view(typed.data(), count))) return kInputRefused;
  return static_cast<int>(count);
}
