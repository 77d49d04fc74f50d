// Modulo-11 check digits.
#include "common/check_digit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Sum of the digits with weights counted from the right, the rightmost digit
// taking the weight of position `shift` (0 gives it weight 2). -1 on a non-digit.
std::int64_t WeightedSum(std::string_view digits, bool growing, std::size_t shift) {
  std::int64_t sum = 0;
  std::size_t position = shift;
  for (std::size_t i = digits.size(); i-- > 0; ++position) {
    char c = digits[i];
    if (c < '0' || c > '9') return -1;
    std::size_t weight = growing ? 2 + position : 2 + position % 8;
    sum += static_cast<std::int64_t>(weight) * (c - '0');
  }
  return sum;
}

bool Grows(int mode) { return mode == 1; }

char CheckChar(std::int64_t sum, int mode) {
  int r = static_cast<int>(sum % 11);
  if (r > 1) return static_cast<char>('0' + 11 - r);
  return (r == 1 && mode == 0) ? 'X' : '0';
}

}  // namespace

int Mod11Digit(std::span<char> text, int length, int mode) {
  if (length < 0 || static_cast<std::size_t>(length) > text.size()) return -1;
  const std::size_t n = static_cast<std::size_t>(length);
  std::int64_t sum = WeightedSum(std::string_view(text.data(), n), Grows(mode), 0);
  if (sum < 0) return -1;
  if (mode < 0) return sum > 0 ? 1 : 0;
  if (n >= text.size()) return -1;
  text[n] = CheckChar(sum, mode);
  return static_cast<int>(sum);
}

int CheckMod11(std::span<char> text, int length, int mode) {
  if (length < 0 || static_cast<std::size_t>(length) > text.size()) return -1;
  const std::size_t n = static_cast<std::size_t>(length);
  const int m = mode % 100;
  const std::string_view digits(text.data(), n);
  std::int64_t sum = WeightedSum(digits, Grows(m), 0);
  if (sum < 0) return -1;
  if (sum == 0) return 0;

  char check[2] = {CheckChar(sum, m), 0};
  std::size_t count = 1;
  if (m % 2 != 0) {
    // The second digit covers the number and the first check digit, which
    // takes the lowest weight.
    std::int64_t second = WeightedSum(digits, Grows(m), 1) + 2 * (check[0] - '0');
    check[1] = CheckChar(second, m);
    count = 2;
  }
  if (n + count > text.size()) return 0;
  if (mode >= 100) {
    for (std::size_t k = 0; k < count; ++k) text[n + k] = check[k];
    return 1;
  }
  for (std::size_t k = 0; k < count; ++k)
    if (text[n + k] != check[k]) return 0;
  return 1;
}
