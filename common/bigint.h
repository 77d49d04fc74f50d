// Signed multi-precision integers for the public-key operation: the number
// record, its error codes and the arithmetic on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/secure_wipe.h"

// Every operation returns one of these; 0 is success.
inline constexpr int kBigIntOk = 0;
inline constexpr int kBigIntNoMemory = 1;
inline constexpr int kBigIntInvalidCharacter = 2;
inline constexpr int kBigIntBadInput = 4;          // radix outside 2..16, modulus negative or even
inline constexpr int kBigIntBufferTooSmall = 6;
inline constexpr int kBigIntNegativeResult = 8;    // |a| - |b| with |a| < |b|
inline constexpr int kBigIntDivisionByZero = 10;

// Sign and magnitude, 32-bit limbs least significant first. The limb count
// only grows; limbs above the value are zero. The limbs are zeroed whenever
// their storage is released.
struct BigInt {
  int sign = 1;  // +1 or -1; zero is always +1
  WipedVector<std::uint32_t> limbs;
};

// Numbers are refused, as if memory had run out, beyond this many limbs
// (32 Mbit), far above anything the public key needs.
inline constexpr std::size_t kBigIntMaxLimbs = std::size_t{1} << 20;

// Makes x hold at least `count` limbs, the new ones zero.
int BigIntGrow(BigInt& x, std::size_t count);
int BigIntCopy(BigInt& x, const BigInt& a);
int BigIntSetInt(BigInt& x, std::int32_t value);

// Reads the digits of `radix` (2 to 16, letters in either case, an optional
// leading "-"). Reading goes from the last character towards the first and
// stops at a character that is no digit: x then holds the digits after it and
// the result is kBigIntInvalidCharacter.
int BigIntReadText(BigInt& x, int radix, std::string_view text);

// Big-endian bytes, leading zero bytes allowed; the result is non-negative.
int BigIntReadBytes(BigInt& x, std::span<const std::uint8_t> bytes);

// Writes |a| big-endian, right-aligned in the whole buffer and zero-filled on
// the left; kBigIntBufferTooSmall (buffer untouched) when it does not fit.
int BigIntWriteBytes(const BigInt& a, std::span<std::uint8_t> out);

// -1, 0 or 1.
int BigIntCompare(const BigInt& a, const BigInt& b);
int BigIntCompareInt(const BigInt& a, std::int32_t b);
int BigIntCompareMagnitude(const BigInt& a, const BigInt& b);

std::size_t BigIntBitLength(const BigInt& a);
std::size_t BigIntUsedLimbs(const BigInt& a);  // limbs up to the highest non-zero one

// The result may be one of the operands.
int BigIntAddMagnitude(BigInt& x, const BigInt& a, const BigInt& b);  // |a| + |b|
int BigIntSubMagnitude(BigInt& x, const BigInt& a, const BigInt& b);  // |a| - |b|
int BigIntAdd(BigInt& x, const BigInt& a, const BigInt& b);
int BigIntSub(BigInt& x, const BigInt& a, const BigInt& b);
int BigIntMul(BigInt& x, const BigInt& a, const BigInt& b);
int BigIntMulInt(BigInt& x, const BigInt& a, std::uint32_t b);
int BigIntShiftLeft(BigInt& x, std::size_t bits);
int BigIntShiftRight(BigInt& x, std::size_t bits);

// a = quotient * b + remainder, the quotient rounded towards zero and the
// remainder carrying the sign of a. quotient and remainder must differ.
int BigIntDivide(BigInt& quotient, BigInt& remainder, const BigInt& a, const BigInt& b);

// a mod b in 0 .. |b| - 1.
int BigIntMod(BigInt& remainder, const BigInt& a, const BigInt& b);

// a^e mod n for n odd and positive and e non-negative (kBigIntBadInput
// otherwise); a may be negative or not below n.
int BigIntExpMod(BigInt& x, const BigInt& a, const BigInt& e, const BigInt& n);
