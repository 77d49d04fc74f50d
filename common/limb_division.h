// Long division of limb strings (Knuth's algorithm D), for 32-bit limbs in the
// number division and 64-bit limbs in the Montgomery set-up.
#pragma once

#include <cstddef>
#include <span>

// Divides u by v in place. v has n >= 1 limbs and its top limb has the top bit
// set; u has m + n + 1 limbs with u[m + n] below v's top limb. Afterwards
// u[0 .. n) holds the remainder and u[n ..] is zero; quotient, when not empty,
// receives the m + 1 quotient limbs.
template <typename Limb, typename Wide>
void DivideNormalized(std::span<Limb> u, std::span<const Limb> v, std::span<Limb> quotient) {
  constexpr int kBits = sizeof(Limb) * 8;
  constexpr Wide kBase = Wide{1} << kBits;
  const std::size_t n = v.size();
  const std::size_t m = u.size() - n - 1;
  const Limb v_top = v[n - 1];
  for (std::size_t j = m + 1; j-- > 0;) {
    // Estimate the quotient limb from the top two limbs; it is at most two
    // too large, and the test with the third limb removes nearly every excess.
    const Wide top = (Wide{u[j + n]} << kBits) | u[j + n - 1];
    Wide q_hat = top / v_top;
    Wide r_hat = top % v_top;
    if (n > 1) {
      while (q_hat >= kBase || q_hat * v[n - 2] > ((r_hat << kBits) | u[j + n - 2])) {
        --q_hat;
        r_hat += v_top;
        if (r_hat >= kBase) break;
      }
    }
    Limb carry = 0;
    Limb borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Wide product = q_hat * v[i] + carry;
      carry = static_cast<Limb>(product >> kBits);
      const Limb low = static_cast<Limb>(product);
      const Limb digit = u[i + j];
      const Limb difference = digit - low;
      const Limb borrow_low = digit < low;
      u[i + j] = difference - borrow;
      borrow = static_cast<Limb>(borrow_low + (difference < borrow));
    }
    const Wide owed = Wide{carry} + borrow;
    const bool negative = Wide{u[j + n]} < owed;
    u[j + n] = static_cast<Limb>(Wide{u[j + n]} - owed);
    if (negative) {
      --q_hat;
      Limb add_carry = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Wide sum = Wide{u[i + j]} + v[i] + add_carry;
        u[i + j] = static_cast<Limb>(sum);
        add_carry = static_cast<Limb>(sum >> kBits);
      }
      u[j + n] = static_cast<Limb>(u[j + n] + add_carry);
    }
    if (!quotient.empty()) quotient[j] = static_cast<Limb>(q_hat);
  }
}
