// Fixed-width text fields.
#include "common/text_field.h"

#include <algorithm>
#include <cstddef>

namespace {

char PadOf(unsigned flags) { return (flags & kFieldZeroPad) ? '0' : ' '; }

// The width actually used: never past the span, and one byte kept for the NUL.
std::size_t UsableWidth(std::size_t capacity, int width, unsigned flags) {
  // A zero width or an empty span gives a usable width of 0, so CopyWalk and the padding write
  // nothing.
  if (width <= 0 || capacity == 0) return 0;
  // The check above keeps capacity at least 1, so this cannot wrap; e.g. a 10-byte span with width
  // 12 and kFieldTerminate gives 9, leaving out[9] for the NUL.
  std::size_t room = (flags & kFieldTerminate) ? capacity - 1 : capacity;
  return std::min(static_cast<std::size_t>(width), room);
}

struct Walk {
  std::size_t stop;         // where the walk ended
  std::size_t significant;  // just after the last byte that is not the pad
};

// The walk shared by copy and normalise: reads source[i] and writes out[i].
Walk CopyWalk(std::span<char> out, std::string_view source, std::size_t width, unsigned flags) {
  const char pad = PadOf(flags);
  std::size_t limit = std::min(width, source.size());
  Walk walk{0, 0};
  for (; walk.stop < limit; ++walk.stop) {
    char c = source[walk.stop];
    // A NUL ends the copy unless kFieldNulAsSpace turns it into a space, which kFieldStopAtPad
    // then treats as a pad when the pad is a space.
    if (c == '\0') {
      if (!(flags & kFieldNulAsSpace)) break;
      c = ' ';
    }
    if (flags & kFieldUpper) c = UpperAscii(c);
    if (c == pad && (flags & kFieldStopAtPad)) break;
    out[walk.stop] = c;
    // Pad bytes copied from the source are written but not counted: "AB  " at width 4 gives stop 4
    // and significant 2.
    if (c != pad) walk.significant = walk.stop + 1;
  }
  return walk;
}

void Terminate(std::span<char> out, std::size_t width, std::size_t significant, unsigned flags) {
  if (!(flags & kFieldTerminate) || out.empty()) return;
  // With padding or filling the NUL goes at the usable width, otherwise just after the significant
  // bytes; both stay inside the span because UsableWidth kept one byte back.
  out[(flags & (kFieldPad | kFieldFill)) ? width : significant] = '\0';
}

}  // namespace

int CopyField(std::span<char> destination, std::string_view source, int width, unsigned flags) {
  const std::size_t w = UsableWidth(destination.size(), width, flags);
  std::size_t significant;
  if (flags & kFieldFill) {
    // An empty source stands for a C string's terminating NUL.
    char fill = source.empty() ? '\0' : source.front();
    if (fill == '\0' && (flags & kFieldNulAsSpace)) fill = ' ';
    if (flags & kFieldUpper) fill = UpperAscii(fill);
    std::fill_n(destination.begin(), w, fill);
    significant = w;
  } else {
    Walk walk = CopyWalk(destination, source, w, flags);
    // Padding starts where the walk stopped, so source pad bytes already copied are kept.
    if (flags & kFieldPad) std::fill(destination.begin() + walk.stop, destination.begin() + w, PadOf(flags));
    significant = walk.significant;
  }
  Terminate(destination, w, significant, flags);
  return static_cast<int>(significant);
}

int NormalizeField(std::span<char> field, int width, unsigned flags) {
  const std::size_t w = UsableWidth(field.size(), width, flags);
  std::size_t significant = 0;
  if (flags & kFieldFill) {
    // Blanking uses the pad character rather than any byte of the field, and the significant
    // length stays 0.
    std::fill_n(field.begin(), w, PadOf(flags));
  } else {
    // Reading and writing the same byte in step is safe.
    Walk walk = CopyWalk(field, std::string_view(field.data(), w), w, flags);
    if (flags & kFieldPad) std::fill(field.begin() + walk.stop, field.begin() + w, PadOf(flags));
    significant = walk.significant;
  }
  Terminate(field, w, significant, flags);
  return static_cast<int>(significant);
}

int AppendField(std::span<char> text, std::string_view source, int width, unsigned flags) {
  // With no NUL in text the append point is the end, the remaining span is empty, nothing is
  // written and 0 is appended.
  std::size_t end = std::string_view(text.data(), text.size()).find('\0');
  if (end == std::string_view::npos) end = text.size();
  int appended = CopyField(text.subspan(end), source, width, flags & ~kAppendReturnAppended);
  return (flags & kAppendReturnAppended) ? appended : static_cast<int>(end) + appended;
}

unsigned CharClass(char c) {
  if (c >= '0' && c <= '9') return kClassDigit;
  if (c >= 'A' && c <= 'Z') return kClassUpper;
  if (c >= 'a' && c <= 'z') return kClassLower;
  if (c == ' ') return kClassSpace;
  // Bytes above 0x7F fail this range whether char is signed (negative) or unsigned (above '~'), so
  // they fall to kClassOther.
  if (c > ' ' && c <= '~') return kClassPrintable;
  return kClassOther;
}

int ScanClass(std::string_view text, unsigned class_mask) {
  std::size_t i = 0;
  while (i < text.size() && (CharClass(text[i]) & class_mask)) ++i;
  return static_cast<int>(i);
}

int ScanClass(std::span<char> text, int length, unsigned class_mask) {
  std::string_view view(text.data(), text.size());
  if (length <= 0)
    view = view.substr(0, view.find('\0'));
  else
    view = view.substr(0, static_cast<std::size_t>(length));
  // kScanTerminate is cleared because it is an instruction, not a class.
  int count = ScanClass(view, class_mask & ~kScanTerminate);
  if ((class_mask & kScanTerminate) && static_cast<std::size_t>(count) < text.size()) text[static_cast<std::size_t>(count)] = '\0';
  return count;
}

int FindCode(std::string_view code, std::string_view list, int width) {
  if (width <= 0 || static_cast<std::size_t>(width) > list.size()) return -1;
  const std::size_t w = static_cast<std::size_t>(width);
  for (std::size_t start = 0, index = 1; start + w <= list.size(); start += w, ++index) {
    bool equal = true;
    // Only the first width bytes of code are compared; e.g. code "AB", width 3, list "XYZAB" plus
    // a NUL matches entry 2.
    for (std::size_t k = 0; k < w && equal; ++k) equal = list[start + k] == (k < code.size() ? code[k] : '\0');
    if (equal) return static_cast<int>(index);
  }
  return 0;
}
