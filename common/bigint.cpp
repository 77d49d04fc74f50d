// Multi-precision integers: storage, conversions, comparison, addition,
// subtraction, multiplication and shifts.
#include "common/bigint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <stdexcept>

namespace {

using Limb = std::uint32_t;
using Wide = std::uint64_t;
constexpr int kLimbBits = 32;

// Maps 0-9, A-F and a-f to 0-15 and every other char to -1, so DigitValue('b') is 11 and
// DigitValue('g') is -1.
constexpr std::array<std::int8_t, 256> kDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<std::int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<std::int8_t>(c - 'a' + 10);
  return values;
}();

int DigitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

// Clears stale high limbs left by an earlier larger value; a first past the end clears nothing.
void ZeroFrom(BigInt& x, std::size_t first) {
  std::fill(x.limbs.begin() + static_cast<std::ptrdiff_t>(std::min(first, x.limbs.size())), x.limbs.end(), 0u);
}

// Zero always takes sign +1, so no negative zero is ever stored.
void SetSign(BigInt& x, int sign) { x.sign = BigIntUsedLimbs(x) == 0 ? 1 : sign; }

// x += digit, right after x was multiplied by the radix: the limb that the
// multiplication added takes any carry.
void AddSmall(BigInt& x, Limb digit) {
  // Example: limbs {0xFFFFFFFF, 0} plus 1 become {0, 1}; the loop stops as soon as the carry is
  // zero.
  Wide carry = digit;
  for (std::size_t i = 0; carry != 0 && i < x.limbs.size(); ++i) {
    carry += x.limbs[i];
    x.limbs[i] = static_cast<Limb>(carry);
    carry >>= kLimbBits;
  }
}

}  // namespace

// Limbs up to the highest nonzero one: {5, 0, 0} gives 1, and a zero value gives 0 whatever its
// storage.
std::size_t BigIntUsedLimbs(const BigInt& a) {
  std::size_t used = a.limbs.size();
  while (used > 0 && a.limbs[used - 1] == 0) --used;
  return used;
}

// Only enlarges, never shrinks; an x that is already large enough is left as it is.
int BigIntGrow(BigInt& x, std::size_t count) {
  if (count <= x.limbs.size()) return kBigIntOk;
  if (count > kBigIntMaxLimbs) return kBigIntNoMemory;
  try {
    x.limbs.resize(count);  // the old block is wiped by the allocator
  } catch (const std::bad_alloc&) {
    return kBigIntNoMemory;
  } catch (const std::length_error&) {
    return kBigIntNoMemory;
  }
  return kBigIntOk;
}

// Copies only a's used limbs and zeroes the rest of x, which keeps any larger storage it had.
int BigIntCopy(BigInt& x, const BigInt& a) {
  if (&x == &a) return kBigIntOk;
  const std::size_t used = BigIntUsedLimbs(a);
  if (int rc = BigIntGrow(x, used)) return rc;
  std::copy_n(a.limbs.begin(), used, x.limbs.begin());
  ZeroFrom(x, used);
  SetSign(x, a.sign);
  return kBigIntOk;
}

int BigIntSetInt(BigInt& x, std::int32_t value) {
  if (int rc = BigIntGrow(x, 1)) return rc;
  ZeroFrom(x, 0);
  // Negation goes through int64 so INT32_MIN becomes 2147483648, which fits a limb.
  x.limbs[0] = value < 0 ? static_cast<Limb>(-static_cast<std::int64_t>(value)) : static_cast<Limb>(value);
  SetSign(x, value < 0 ? -1 : 1);
  return kBigIntOk;
}

// Scans back from the end over the trailing run of valid digits; only a single leading '-' may
// precede it, anything else gives kBigIntInvalidCharacter while the trailing digits are still
// read: "12x34" in radix 10 yields 34. Empty text yields zero, and "-" alone yields +0.
int BigIntReadText(BigInt& x, int radix, std::string_view text) {
  if (radix < 2 || radix > 16) return kBigIntBadInput;
  std::size_t start = text.size();
  while (start > 0) {
    const int digit = DigitValue(text[start - 1]);
    if (digit < 0 || digit >= radix) break;
    --start;
  }
  bool negative = false;
  int result = kBigIntOk;
  if (start == 1 && text[0] == '-') {
    negative = true;
  } else if (start > 0) {
    result = kBigIntInvalidCharacter;
  }
  const std::string_view digits = text.substr(start);

  if (radix == 16) {
    // Eight digits to a limb, the last eight forming the lowest limb.
    const std::size_t count = (digits.size() + 7) / 8;
    if (int rc = BigIntGrow(x, count)) return rc;
    ZeroFrom(x, count);
    std::size_t end = digits.size();
    // With ten digits "123456789A", limb 0 takes "3456789A" and limb 1 takes "12".
    for (std::size_t limb = 0; limb < count; ++limb, end -= std::min<std::size_t>(end, 8)) {
      Limb value = 0;
      for (std::size_t p = end - std::min<std::size_t>(end, 8); p < end; ++p) {
        value = value << 4 | static_cast<Limb>(DigitValue(digits[p]));
      }
      x.limbs[limb] = value;
    }
  } else {
    // Horner's rule, x = x*radix + digit: "255" in radix 10 runs 0, 2, 25, 255.
    ZeroFrom(x, 0);
    for (char c : digits) {
      // On failure x holds the digits read so far.
      if (int rc = BigIntMulInt(x, x, static_cast<Limb>(radix))) return rc;
      AddSmall(x, static_cast<Limb>(DigitValue(c)));
    }
  }
  SetSign(x, negative ? -1 : 1);
  return result;
}

// Big-endian input with leading zero bytes skipped, so {01 02 03 04 05} gives limbs {0x02030405,
// 0x01}; the result is never negative, and an empty span gives zero.
int BigIntReadBytes(BigInt& x, std::span<const std::uint8_t> bytes) {
  std::size_t skip = 0;
  while (skip < bytes.size() && bytes[skip] == 0) ++skip;
  const std::span<const std::uint8_t> value = bytes.subspan(skip);
  if (int rc = BigIntGrow(x, (value.size() + 3) / 4)) return rc;
  ZeroFrom(x, 0);
  for (std::size_t k = 0; k < value.size(); ++k) {
    x.limbs[k / 4] |= static_cast<Limb>(value[value.size() - 1 - k]) << (8 * (k % 4));
  }
  x.sign = 1;
  return kBigIntOk;
}

// Big-endian, left-filled with zeros to out.size(); the sign is not written. A value of bit length
// 17 needs 3 bytes, and a smaller buffer fails before anything is written.
int BigIntWriteBytes(const BigInt& a, std::span<std::uint8_t> out) {
  const std::size_t needed = (BigIntBitLength(a) + 7) / 8;
  if (needed > out.size()) return kBigIntBufferTooSmall;
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[out.size() - 1 - k] = k < needed ? static_cast<std::uint8_t>(a.limbs[k / 4] >> (8 * (k % 4))) : 0;
  }
  return kBigIntOk;
}

// Signs are ignored; since the top used limb is nonzero, more used limbs means larger, otherwise
// the first differing limb from the top decides.
int BigIntCompareMagnitude(const BigInt& a, const BigInt& b) {
  const std::size_t used_a = BigIntUsedLimbs(a);
  const std::size_t used_b = BigIntUsedLimbs(b);
  if (used_a != used_b) return used_a > used_b ? 1 : -1;
  for (std::size_t i = used_a; i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] > b.limbs[i] ? 1 : -1;
  }
  return 0;
}

// Zero counts as sign 0 whatever is stored; two negatives reverse the magnitude order, so -5
// against -3 gives -1.
int BigIntCompare(const BigInt& a, const BigInt& b) {
  const int sign_a = BigIntUsedLimbs(a) == 0 ? 0 : a.sign;
  const int sign_b = BigIntUsedLimbs(b) == 0 ? 0 : b.sign;
  if (sign_a != sign_b) return sign_a > sign_b ? 1 : -1;
  const int magnitude = BigIntCompareMagnitude(a, b);
  return sign_a < 0 ? -magnitude : magnitude;
}

int BigIntCompareInt(const BigInt& a, std::int32_t b) {
  const std::size_t used = BigIntUsedLimbs(a);
  const int sign_a = used == 0 ? 0 : a.sign;
  const int sign_b = b == 0 ? 0 : (b < 0 ? -1 : 1);
  if (sign_a != sign_b) return sign_a > sign_b ? 1 : -1;
  // Through int64 for INT32_MIN; more than one used limb means |a| is at least 2^32, above any
  // |b|.
  const auto magnitude_b = static_cast<Limb>(b < 0 ? -static_cast<std::int64_t>(b) : b);
  int magnitude = 0;
  if (used > 1 || (used == 1 && a.limbs[0] > magnitude_b)) {
    magnitude = 1;
  } else if (used == 1 && a.limbs[0] < magnitude_b) {
    magnitude = -1;
  }
  return sign_a < 0 ? -magnitude : magnitude;
}

std::size_t BigIntBitLength(const BigInt& a) {
  const std::size_t used = BigIntUsedLimbs(a);
  if (used == 0) return 0;
  // Limbs {0, 5} give 32 + 3 = 35.
  return (used - 1) * kLimbBits + static_cast<std::size_t>(std::bit_width(a.limbs[used - 1]));
}

// Signs are ignored and the result is non-negative; x may be a or b, since limb i of each is read
// before x's limb i is written. 0xFFFFFFFF + 1 gives {0, 1} in the extra top limb.
int BigIntAddMagnitude(BigInt& x, const BigInt& a, const BigInt& b) {
  const std::size_t used_a = BigIntUsedLimbs(a);
  const std::size_t used_b = BigIntUsedLimbs(b);
  const std::size_t count = std::max(used_a, used_b);
  if (int rc = BigIntGrow(x, count + 1)) return rc;
  Wide carry = 0;
  for (std::size_t i = 0; i < count; ++i) {
    carry += Wide{i < used_a ? a.limbs[i] : 0u} + (i < used_b ? b.limbs[i] : 0u);
    x.limbs[i] = static_cast<Limb>(carry);
    carry >>= kLimbBits;
  }
  x.limbs[count] = static_cast<Limb>(carry);
  ZeroFrom(x, count + 1);
  x.sign = 1;
  return kBigIntOk;
}

int BigIntSubMagnitude(BigInt& x, const BigInt& a, const BigInt& b) {
  // Needs |a| at least |b|; otherwise x is left untouched.
  if (BigIntCompareMagnitude(a, b) < 0) return kBigIntNegativeResult;
  const std::size_t used_a = BigIntUsedLimbs(a);
  const std::size_t used_b = BigIntUsedLimbs(b);
  if (int rc = BigIntGrow(x, used_a)) return rc;
  Limb borrow = 0;
  for (std::size_t i = 0; i < used_a; ++i) {
    const Limb subtrahend = i < used_b ? b.limbs[i] : 0u;
    const Limb digit = a.limbs[i];
    const Limb difference = digit - subtrahend;
    const Limb borrow_low = digit < subtrahend;
    x.limbs[i] = difference - borrow;
    // A borrow comes from digit < subtrahend or from a zero difference minus a borrow wrapping:
    // {0, 1} minus {1} gives 0xFFFFFFFF in limb 0, borrow 1, and 0 in limb 1.
    borrow = borrow_low | (difference < borrow);
  }
  ZeroFrom(x, used_a);
  x.sign = 1;
  return kBigIntOk;
}

namespace {

// a + sign_b * |b|, the signs read before x (which may be a or b) changes.
int AddSigned(BigInt& x, const BigInt& a, const BigInt& b, int sign_b) {
  // Same signs add magnitudes under a's sign; otherwise the smaller magnitude is subtracted from
  // the larger, taking that one's sign: 3 - 5 gives 5 - 3 = 2 with sign -1.
  const int sign_a = a.sign;
  int sign = sign_a;
  int rc = kBigIntOk;
  if (sign_a == sign_b) {
    rc = BigIntAddMagnitude(x, a, b);
  } else if (BigIntCompareMagnitude(a, b) >= 0) {
    rc = BigIntSubMagnitude(x, a, b);
  } else {
    rc = BigIntSubMagnitude(x, b, a);
    sign = sign_b;
  }
  if (rc == kBigIntOk) SetSign(x, sign);
  return rc;
}

}  // namespace

int BigIntAdd(BigInt& x, const BigInt& a, const BigInt& b) { return AddSigned(x, a, b, b.sign); }

// b's sign is flipped in the argument, never in b itself.
int BigIntSub(BigInt& x, const BigInt& a, const BigInt& b) { return AddSigned(x, a, b, -b.sign); }

int BigIntMul(BigInt& x, const BigInt& a, const BigInt& b) {
  const std::size_t used_a = BigIntUsedLimbs(a);
  const std::size_t used_b = BigIntUsedLimbs(b);
  const int sign = a.sign * b.sign;
  // A separate product lets x be a or b, with the sign read beforehand; Grow fills it with zeros.
  BigInt product;
  if (int rc = BigIntGrow(product, used_a + used_b)) return rc;
  for (std::size_t i = 0; i < used_a; ++i) {
    Wide carry = 0;
    for (std::size_t j = 0; j < used_b; ++j) {
      // Cannot overflow: (2^32-1)^2 plus two values below 2^32 is at most 2^64-1.
      carry += Wide{a.limbs[i]} * b.limbs[j] + product.limbs[i + j];
      product.limbs[i + j] = static_cast<Limb>(carry);
      carry >>= kLimbBits;
    }
    product.limbs[i + used_b] = static_cast<Limb>(carry);
  }
  if (int rc = BigIntCopy(x, product)) return rc;
  SetSign(x, sign);
  return kBigIntOk;
}

// In place is allowed: a's limb i is read before x's limb i is written, and the final carry goes
// into the extra top limb. A b of 0 yields +0.
int BigIntMulInt(BigInt& x, const BigInt& a, std::uint32_t b) {
  const std::size_t used = BigIntUsedLimbs(a);
  const int sign = a.sign;
  if (int rc = BigIntGrow(x, used + 1)) return rc;
  Wide carry = 0;
  for (std::size_t i = 0; i < used; ++i) {
    carry += Wide{a.limbs[i]} * b;
    x.limbs[i] = static_cast<Limb>(carry);
    carry >>= kLimbBits;
  }
  x.limbs[used] = static_cast<Limb>(carry);
  ZeroFrom(x, used + 1);
  SetSign(x, sign);
  return kBigIntOk;
}

int BigIntShiftLeft(BigInt& x, std::size_t bits) {
  const std::size_t used = BigIntUsedLimbs(x);
  if (used == 0) return kBigIntOk;
  const std::size_t limb_shift = bits / kLimbBits;
  const unsigned bit_shift = bits % kLimbBits;
  // Stops used + limb_shift + 1 from wrapping around before Grow checks it.
  if (limb_shift > kBigIntMaxLimbs) return kBigIntNoMemory;
  // Example: 0x80000001 shifted by 33 gives limbs {0, 2, 1}, that is 2^64 + 2^33.
  const std::size_t count = used + limb_shift + 1;
  if (int rc = BigIntGrow(x, count)) return rc;
  // From the top down, so every source limb is read before it is overwritten.
  for (std::size_t i = count; i-- > limb_shift;) {
    const std::size_t source = i - limb_shift;
    Limb value = source < used ? x.limbs[source] << bit_shift : 0u;
    if (bit_shift != 0 && source > 0) value |= x.limbs[source - 1] >> (kLimbBits - bit_shift);
    x.limbs[i] = value;
  }
  std::fill_n(x.limbs.begin(), limb_shift, 0u);
  return kBigIntOk;
}

// Shifts the magnitude, so a negative value is truncated toward zero; shifting out every used limb
// gives +0.
int BigIntShiftRight(BigInt& x, std::size_t bits) {
  const std::size_t used = BigIntUsedLimbs(x);
  const std::size_t limb_shift = bits / kLimbBits;
  const unsigned bit_shift = bits % kLimbBits;
  if (limb_shift >= used) {
    ZeroFrom(x, 0);
    x.sign = 1;
    return kBigIntOk;
  }
  const std::size_t count = used - limb_shift;
  // Low to high is right in place, as every source index is at or above i: {0, 3} shifted by 33
  // gives 1.
  for (std::size_t i = 0; i < count; ++i) {
    Limb value = x.limbs[i + limb_shift] >> bit_shift;
    if (bit_shift != 0 && i + limb_shift + 1 < used) {
      value |= x.limbs[i + limb_shift + 1] << (kLimbBits - bit_shift);
    }
    x.limbs[i] = value;
  }
  ZeroFrom(x, count);
  // Resets the sign if the result became zero, so -1 shifted by 1 gives +0.
  SetSign(x, x.sign);
  return kBigIntOk;
}
