// Operator identifiers: typed form and internal form.
#include "common/user_id.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/text_field.h"

namespace {

using Internal = std::array<char, kUserIdSize>;

// Both "." and "/" are accepted as the separator between unit and operator, in either position.
bool IsSeparator(char c) { return c == '.' || c == '/'; }

// Length up to the last non-space byte, or 0 for an empty or all-space text, so "ABCDE     "
// measures 5.
int SignificantLength(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? 0 : static_cast<int>(end + 1);
}

// A view of the bytes from "from" up to "to"; it is empty when "to" is not past "from", as when
// the measured length ends before the operator's start.
std::string_view Part(const Internal& text, std::size_t from, std::size_t to) {
  return std::string_view(text.data() + from, to > from ? to - from : 0);
}

}  // namespace

int NormalizeUserId(std::span<char> destination, std::string_view external, unsigned flags) {
  // 20 bytes, or 21 when a NUL follows. This is checked first, so a short destination is left
  // untouched.
  const std::size_t needed = kUserIdSize + ((flags & kUserIdTerminate) ? 1 : 0);
  if (destination.size() < needed) return -1;

  // The typed text, space-padded to 20 from where the measure stopped.
  Internal typed;
  const int length = CopyField(typed, external, kUserIdSize, kFieldPad | (flags & kUserIdStopAtSpace));
  const std::size_t n = static_cast<std::size_t>(length);

  Internal internal;
  internal.fill(' ');
  // Both spans alias internal, so the copies below fill its unit half (bytes 0-9) and its operator
  // half (bytes 10-19) in place.
  std::span<char> unit(internal.data(), 10);
  std::span<char> user(internal.data() + 10, 10);
  int result;
  // With separators at 5 and 10, "12345.6789.JOE" gives unit "123456789" and operator "JOE". The
  // branches are tried in this order, so this form wins over the plain 5-letter one.
  if (IsSeparator(typed[5]) && IsSeparator(typed[10])) {
    // 9-digit code typed as 5 + 4; the operator may then be up to 9 long.
    CopyField(unit, Part(typed, 0, 5), 5, 0);
    // The 4 digits go right after the first 5, which makes the 9-digit code contiguous.
    CopyField(unit.subspan(5), Part(typed, 6, 10), 4, 0);
    CopyField(user, Part(typed, 11, n), 10, 0);
    result = length;
  } else if (IsSeparator(typed[5]) && length >= 6 && length <= 16) {
    CopyField(unit, Part(typed, 0, 5), 5, 0);
    CopyField(user, Part(typed, 6, n), 10, 0);
    result = length;
  } else if (IsSeparator(typed[9]) && length >= 10) {
    CopyField(unit, Part(typed, 0, 9), 9, 0);
    CopyField(user, Part(typed, 10, n), 10, 0);
    result = length;
  } else if (length == 5 || length == 9) {
    CopyField(unit, Part(typed, 0, n), length, 0);
    result = length == 5 ? 1 : 2;
  } else if (length >= 13 && (SignificantLength(Part(typed, 0, 10)) == 5 || SignificantLength(Part(typed, 0, 10)) == 9)) {
    internal = typed;
    result = 0;
  } else {
    return -1;
  }
  // Case folding runs over all 20 bytes, unit and operator alike.
  for (char& c : internal) c = UpperAscii(c);
  std::copy(internal.begin(), internal.end(), destination.begin());
  if (flags & kUserIdTerminate) destination[kUserIdSize] = '\0';
  return result;
}

int FormatUserId(std::span<char> destination, std::string_view internal, unsigned flags) {
  Internal id;
  id.fill(' ');
  // A shorter input is space-padded and a longer one cut to 20, so every position read below
  // exists.
  std::copy_n(internal.begin(), std::min(internal.size(), id.size()), id.begin());

  const char separator = (flags & kUserIdSlash) ? '/' : '.';
  // Any byte at or below space at position 10 counts as no operator.
  const bool has_operator = static_cast<unsigned char>(id[10]) > ' ';
  const int unit_length = SignificantLength(Part(id, 0, 10));

  // Longest form: 5 + separator + 4 + separator + 10.
  std::array<char, 21> text;
  std::size_t size = 0;
  int unit_part = 0;
  auto put = [&](std::string_view piece) {
    std::copy(piece.begin(), piece.end(), text.begin() + static_cast<std::ptrdiff_t>(size));
    size += piece.size();
  };
  // Split form: unit "123456789" with operator "JOE" becomes "12345.6789.JOE" plus the operator's
  // padding, with unit part 10.
  if (has_operator && unit_length == 9 && (flags & kUserIdSplitCode)) {
    put(Part(id, 0, 5));
    put({&separator, 1});
    put(Part(id, 5, 9));
    unit_part = 10;
  } else if (has_operator && (unit_length == 5 || unit_length == 9)) {
    put(Part(id, 0, static_cast<std::size_t>(unit_length)));
    unit_part = unit_length;
  }
  // The operator is copied with all 10 of its bytes. Unit "ABCDE" and operator "JOE" give the 16
  // bytes "ABCDE.JOE       ", with significant length 9 and unit part 5.
  if (unit_part > 0) {
    put({&separator, 1});
    put(Part(id, 10, 20));
  } else {
    put(Part(id, 0, 20));
    // Copied unchanged: 10 with an operator, 0 without.
    unit_part = has_operator ? 10 : 0;
  }

  const int significant = SignificantLength({text.data(), size});
  // The whole padded text must fit, not just its significant part.
  if (destination.size() < size + ((flags & kUserIdTerminate) ? 1 : 0)) return -1;
  std::copy_n(text.begin(), size, destination.begin());
  // The NUL lands right after the significant length, over the operator's padding, so the text
  // reads "ABCDE.JOE".
  if (flags & kUserIdTerminate) destination[static_cast<std::size_t>(significant)] = '\0';
  return (flags & kUserIdReturnLength) ? significant : unit_part;
}
