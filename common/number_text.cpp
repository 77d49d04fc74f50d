// Decimal numbers in text.
#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename T>
T ParseSigned(std::string_view text, int length) {
  using Magnitude = std::make_unsigned_t<T>;
  // A negative length reads up to the first non-digit, so "12ab" gives 12. A given length must fit
  // within text and be all digits, else -1. Empty text or a lone "-" gives 0.
  const bool up_to_non_digit = length < 0;
  const std::size_t count = up_to_non_digit ? text.size() : static_cast<std::size_t>(length);
  if (!up_to_non_digit && count > text.size()) return -1;
  bool negative = false;
  Magnitude magnitude = 0;
  const Magnitude limit = static_cast<Magnitude>(std::numeric_limits<T>::max());
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[i];
    if (i == 0 && c == '-') {
      negative = true;
      continue;
    }
    if (!IsDigit(c)) {
      if (up_to_non_digit) break;
      return -1;
    }
    Magnitude digit = static_cast<Magnitude>(c - '0');
    // One more than the maximum is allowed for the most negative value.
    if (magnitude > (limit + 1 - digit) / 10) return -1;
    magnitude = magnitude * 10 + digit;
  }
  if (magnitude > limit) {
    if (!negative) return -1;
    return std::numeric_limits<T>::min();
  }
  T value = static_cast<T>(magnitude);
  return negative ? -value : value;
}

bool IsDigitPosition(char c) { return c == '9' || c == 'Z' || c == '-' || c == '*'; }

int FormatMagnitude(std::span<char> destination, bool negative, std::uint64_t magnitude, std::string_view picture,
                    int width) {
  // Digits of the magnitude, least significant first; positions beyond are 0.
  std::array<char, 20> digits{};
  std::size_t digit_count = 0;
  for (std::uint64_t rest = magnitude; rest != 0; rest /= 10) digits[digit_count++] = static_cast<char>('0' + rest % 10);

  std::size_t positions = 0;
  std::size_t length = 0;
  bool trailing_sign = false;
  // Without a picture, width positions all act as '9', so the value is zero-padded to width
  // characters.
  if (picture.empty()) {
    if (width <= 0) return 0;
    positions = length = static_cast<std::size_t>(width);
  } else {
    for (char c : picture) positions += IsDigitPosition(c) ? 1 : 0;
    trailing_sign = picture.back() == '-';
    length = picture.size() + (trailing_sign ? 1 : 0);
  }
  if (length > destination.size()) return 0;

  bool significant = false;
  std::size_t first_significant = length;
  std::size_t remaining = positions;  // digit positions still to write
  // Positions are filled from the left with the digit of matching weight. Leading zeros under 'Z'
  // or '-' become blanks, under '*' they stay '*', and separators stay blank until a digit shows:
  // 1234 in "Z,ZZ9" gives "1,234", while 5 gives "    5".
  for (std::size_t i = 0; i < (picture.empty() ? positions : picture.size()); ++i) {
    char p = picture.empty() ? '9' : picture[i];
    if (!IsDigitPosition(p)) {
      destination[i] = significant ? p : ' ';
      continue;
    }
    --remaining;
    char digit = remaining < digit_count ? digits[remaining] : '0';
    if (p == '9' || digit != '0') significant = true;
    if (significant) {
      if (first_significant == length) first_significant = i;
      destination[i] = digit;
    } else {
      destination[i] = p == '*' ? '*' : ' ';
    }
  }
  // A leading '-' puts the sign in the nearest blank left of the first digit, so -5 in "-ZZ9"
  // gives "  -5".
  if (negative && !picture.empty() && picture.front() == '-') {
    for (std::size_t i = first_significant; i-- > 0;) {
      if (destination[i] == ' ') {
        destination[i] = '-';
        break;
      }
    }
  }
  // A picture ending in '-' gets one more character, '-' for a negative value and blank otherwise.
  if (trailing_sign) destination[length - 1] = negative ? '-' : ' ';
  return static_cast<int>(length);
}

std::uint64_t MagnitudeOf(std::int64_t value) {
  // Negating in unsigned arithmetic gives the minimum 64-bit value its magnitude,
  // 9223372036854775808, without signed overflow.
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

int ParseDecimal(std::string_view text, int length) { return ParseSigned<std::int32_t>(text, length); }

std::int64_t ParseDecimal64(std::string_view text, int length) { return ParseSigned<std::int64_t>(text, length); }

int IncrementDigits(std::span<char> counter, int length) {
  if (length <= 0) return -1;
  std::size_t end = std::min(static_cast<std::size_t>(length), counter.size());
  // Counts up from the right. A '9' wraps to '0' and carries, the separators , - . / are skipped,
  // and any other character is raised by one and ends the carry: "1-9" becomes "2-0" and returns
  // 1, while "99" becomes "00" and returns 0.
  for (std::size_t i = end; i-- > 0;) {
    char& c = counter[i];
    if (c == '9') {
      c = '0';
    } else if (c != ',' && c != '-' && c != '.' && c != '/') {
      ++c;
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

int FormatNumber(std::span<char> destination, std::int32_t value, std::string_view picture, int width) {
  return FormatMagnitude(destination, value < 0, MagnitudeOf(value), picture, width);
}

int FormatNumber64(std::span<char> destination, std::int64_t value, std::string_view picture, int width) {
  return FormatMagnitude(destination, value < 0, MagnitudeOf(value), picture, width);
}
