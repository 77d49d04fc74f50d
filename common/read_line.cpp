// Reading a text file line by line into a caller's buffer.
#include "common/read_line.h"

#include <algorithm>
#include <cstring>

int ReadLine(LineFile& slot, std::span<char> buffer, int length) {
  if (buffer.empty()) return kLineEnd;
  if (length < -1) {
    // fopen needs a C string, so a name without a NUL in the buffer is refused; reset closes any
    // file the slot held.
    if (std::memchr(buffer.data(), '\0', buffer.size()) == nullptr) return kLineCannotOpen;
    slot.file_.reset(std::fopen(buffer.data(), "r"));
    if (!slot.IsOpen()) return kLineCannotOpen;
    length = -length;
  }
  if (length <= 0 || !slot.IsOpen()) return kLineEnd;

  std::FILE* file = slot.file_.get();
  // One byte stays for the NUL: a 10-byte buffer with limit 80 stores at most 9 characters.
  const std::size_t limit = std::min(static_cast<std::size_t>(length), buffer.size() - 1);
  std::size_t stored = 0;
  bool too_long = false;
  int c = std::getc(file);
  if (c == EOF) {
    buffer[0] = '\0';
    return kLineEnd;
  }
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    // A CR ends the line only before LF or the end of the file; otherwise the peeked byte is
    // pushed back and the CR is kept as data.
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n' || next == EOF) break;
      std::ungetc(next, file);
    }
    if (stored < limit)
      buffer[stored++] = static_cast<char>(c);
    else
      too_long = true;  // the rest of the line is read and dropped
  }
  buffer[stored] = '\0';
  if (too_long) return -static_cast<int>(limit);
  while (stored > 0 && buffer[stored - 1] == ' ') --stored;
  return static_cast<int>(stored);
}
