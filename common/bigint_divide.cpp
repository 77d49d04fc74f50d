// Division and remainder of multi-precision integers.
#include <bit>

#include "common/bigint.h"
#include "common/limb_division.h"

namespace {

using Limb = std::uint32_t;
using Wide = std::uint64_t;
constexpr int kLimbBits = 32;

// |a| / |b| into quotient (when given) and remainder, both non-negative; the
// operands are read before either result is written.
int DivideMagnitudes(BigInt* quotient, BigInt& remainder, const BigInt& a, const BigInt& b) {
  const std::size_t used_a = BigIntUsedLimbs(a);
  const std::size_t used_b = BigIntUsedLimbs(b);
  if (used_b == 0) return kBigIntDivisionByZero;
  if (BigIntCompareMagnitude(a, b) < 0) {
    if (int rc = BigIntCopy(remainder, a)) return rc;
    remainder.sign = 1;
    return quotient != nullptr ? BigIntSetInt(*quotient, 0) : kBigIntOk;
  }

  // Shift both so that the divisor's top limb has its top bit set.
  const int shift = std::countl_zero(b.limbs[used_b - 1]);
  BigInt u;
  BigInt v;
  BigInt q;
  if (int rc = BigIntGrow(u, used_a + 1)) return rc;
  if (int rc = BigIntGrow(v, used_b)) return rc;
  if (int rc = BigIntGrow(q, used_a - used_b + 1)) return rc;
  for (std::size_t i = 0; i <= used_a; ++i) {
    const Wide high = i < used_a ? Wide{a.limbs[i]} << shift : 0;
    const Wide low = i > 0 ? Wide{a.limbs[i - 1]} << shift >> kLimbBits : 0;
    u.limbs[i] = static_cast<Limb>(high | low);
  }
  for (std::size_t i = 0; i < used_b; ++i) {
    const Wide high = Wide{b.limbs[i]} << shift;
    const Wide low = i > 0 ? Wide{b.limbs[i - 1]} << shift >> kLimbBits : 0;
    v.limbs[i] = static_cast<Limb>(high | low);
  }
  DivideNormalized<Limb, Wide>(u.limbs, v.limbs, q.limbs);
  if (int rc = BigIntShiftRight(u, static_cast<std::size_t>(shift))) return rc;

  if (quotient != nullptr) {
    if (int rc = BigIntCopy(*quotient, q)) return rc;
  }
  return BigIntCopy(remainder, u);
}

}  // namespace

int BigIntDivide(BigInt& quotient, BigInt& remainder, const BigInt& a, const BigInt& b) {
  const int sign_a = a.sign;
  const int sign_b = b.sign;
  if (int rc = DivideMagnitudes(&quotient, remainder, a, b)) return rc;
  quotient.sign = BigIntUsedLimbs(quotient) == 0 ? 1 : sign_a * sign_b;
  remainder.sign = BigIntUsedLimbs(remainder) == 0 ? 1 : sign_a;
  return kBigIntOk;
}

int BigIntMod(BigInt& remainder, const BigInt& a, const BigInt& b) {
  const int sign_a = a.sign;
  BigInt divisor;
  if (int rc = BigIntCopy(divisor, b)) return rc;
  divisor.sign = 1;
  if (int rc = DivideMagnitudes(nullptr, remainder, a, divisor)) return rc;
  // A negative dividend leaves |b| - (|a| mod |b|), unless that remainder is 0.
  if (sign_a < 0 && BigIntUsedLimbs(remainder) != 0) {
    return BigIntSubMagnitude(remainder, divisor, remainder);
  }
  return kBigIntOk;
}
