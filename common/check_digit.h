// Modulo-11 check digits, as on company registration numbers (14 digits: 12
// and two check digits, mode 3) and individual taxpayer numbers (9 and two,
// mode 1).
//
// Weights run from the rightmost digit leftwards: 2, 3, ... 9 and again from 2
// (mode 1: 2, 3, 4, ... without wrapping). With r = sum mod 11 the check digit
// is 11 - r when r > 1, else 0; mode 0 writes 'X' for r = 1.
#pragma once

#include <span>

// Computes the check digit of the first `length` digits of text and writes it
// at text[length]. Returns the weighted sum; -1 on a non-digit or when text has
// no room for the check digit. A negative mode writes nothing and returns 1 when
// the sum is positive, else 0.
int Mod11Digit(std::span<char> text, int length, int mode);

// With m = mode % 100 computes the check digit after `length` digits and, when
// m is odd, a second one over the `length` + 1 digits. With a mode of 100 or
// more the digits are written after the number, else they are compared with
// the ones that follow it. Returns 1 valid (or digits written), 0 not valid (a
// weighted sum of 0, different or missing check digits, no room to write them),
// -1 a non-digit in the number.
int CheckMod11(std::span<char> text, int length, int mode);
