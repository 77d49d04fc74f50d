// Decimal numbers in text: parsing, stepping a counter held as text, and
// rendering through a picture such as "ZZZZ9".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Reads exactly `length` bytes of digits, a '-' allowed in the first byte.
// A negative length reads digits up to the first non-digit and stops there;
// length 0 gives 0. Returns -1 on a bad character, a byte missing from text,
// or a value that does not fit the result type.
int ParseDecimal(std::string_view text, int length);
std::int64_t ParseDecimal64(std::string_view text, int length);

// Adds one to the decimal counter in the first `length` bytes of counter,
// stepping over ',', '-', '.' and '/'. Returns the 1-based position of the
// byte that was increased, 0 when every digit was 9 and all turned to 0, and
// -1 when length is 0 or less. A length past the span is cut to it.
int IncrementDigits(std::span<char> counter, int length);

// Renders value through picture: '9' a digit always, 'Z' and '-' a digit or a
// space before the first significant digit, '*' a digit or an asterisk, any
// other character a literal (a space before the first significant digit).
// A leading '-' floats a minus sign before the first significant digit of a
// negative value; a trailing '-' adds a sign position after the digits.
// An empty picture means `width` nines: the magnitude zero-padded, no sign;
// with a picture, width is ignored (the picture says how many digits).
// The last digits of the magnitude are shown when it has more than the
// picture holds. Writes exactly the picture's characters (plus the sign
// position), no NUL, and returns that count; returns 0 and writes nothing when
// the destination is too small or the text would be empty.
int FormatNumber(std::span<char> destination, std::int32_t value, std::string_view picture, int width);
int FormatNumber64(std::span<char> destination, std::int64_t value, std::string_view picture, int width);
