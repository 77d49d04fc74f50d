// Modular exponentiation: Montgomery multiplication over 64-bit limbs and a
// left-to-right sliding window over the exponent. Moduli up to 1024 bits keep
// their work area on the stack; 1024-bit ones get a straight-line inner loop
// on processors with the BMI2 and ADX instructions.
#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <stdexcept>

#include "common/bigint.h"
#include "common/cpu_features.h"
#include "common/limb_division.h"
#include "common/secure_wipe.h"

namespace {

using Limb = std::uint64_t;
__extension__ typedef unsigned __int128 Wide;
constexpr int kLimbBits = 64;

struct Modulus {
  const Limb* n;
  std::size_t k;     // limbs of n
  Limb n_inverse;    // -n^-1 mod 2^64
};

// The inner loop of both the product and the reduction: t[0 .. k) += x * v,
// returning the limb that carries out. A Row type supplies it for any k
// (PortableRow) or for one fixed k.
struct PortableRow {
  static Limb AddMul(Limb* t, const Limb* v, std::size_t k, Limb x) {
    Limb carry = 0;
    for (std::size_t j = 0; j < k; ++j) {
      const Wide s = Wide{x} * v[j] + t[j] + carry;
      t[j] = static_cast<Limb>(s);
      carry = static_cast<Limb>(s >> kLimbBits);
    }
    return carry;
  }
};

#if defined(__x86_64__)
// 16 limbs (1024 bits) in straight-line code with the BMI2 and ADX
// instructions: the low halves of the products are added on the carry flag
// and the high halves on the overflow flag, two carry chains side by side.
#define VELTRANE_ROW_STEP(offset, next)      \
  "mulx " #offset "(%[v]), %%r10, %%r11\n\t" \
  "adcx %%r10, %%r9\n\t"                     \
  "movq %%r9, " #offset "(%[t])\n\t"         \
  "movq " #next "(%[t]), %%r9\n\t"           \
  "adox %%r11, %%r9\n\t"

struct AdxRow16 {
  static constexpr std::size_t kLimbs = 16;

  static bool Available() { return cpu::HasMulxAdx(); }

  static Limb AddMul(Limb* t, const Limb* v, std::size_t, Limb x) {
    Limb carry;
    __asm__(
        "xorl %%r8d, %%r8d\n\t"  // zero, and clears both carry flags
        "movq (%[t]), %%r9\n\t"
        VELTRANE_ROW_STEP(0, 8) VELTRANE_ROW_STEP(8, 16) VELTRANE_ROW_STEP(16, 24)
        VELTRANE_ROW_STEP(24, 32) VELTRANE_ROW_STEP(32, 40) VELTRANE_ROW_STEP(40, 48)
        VELTRANE_ROW_STEP(48, 56) VELTRANE_ROW_STEP(56, 64) VELTRANE_ROW_STEP(64, 72)
        VELTRANE_ROW_STEP(72, 80) VELTRANE_ROW_STEP(80, 88) VELTRANE_ROW_STEP(88, 96)
        VELTRANE_ROW_STEP(96, 104) VELTRANE_ROW_STEP(104, 112) VELTRANE_ROW_STEP(112, 120)
        "mulx 120(%[v]), %%r10, %%r11\n\t"
        "adcx %%r10, %%r9\n\t"
        "movq %%r9, 120(%[t])\n\t"
        "movq %%r8, %[carry]\n\t"
        "adox %%r11, %[carry]\n\t"
        "adcx %%r8, %[carry]\n\t"
        : [carry] "=&r"(carry)
        : [t] "r"(t), [v] "r"(v), "d"(x)
        : "r8", "r9", "r10", "r11", "cc", "memory");
    return carry;
  }
};
#undef VELTRANE_ROW_STEP
#endif

template <typename Row>
std::size_t Count(const Modulus& m) {
  if constexpr (requires { Row::kLimbs; }) {
    return Row::kLimbs;
  } else {
    return m.k;
  }
}

// t[0 .. 2k) = a * b.
template <typename Row>
void Multiply(Limb* t, const Limb* a, const Limb* b, const Modulus& m) {
  const std::size_t k = Count<Row>(m);
  std::fill_n(t, k, Limb{0});
  for (std::size_t i = 0; i < k; ++i) t[i + k] = Row::AddMul(t + i, b, k, a[i]);
}

// r = t * R^-1 mod n for t < n * R, R = 2^(64k); t is overwritten.
template <typename Row>
void Reduce(Limb* r, Limb* t, const Modulus& m) {
  const std::size_t k = Count<Row>(m);
  Limb top = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const Limb carry = Row::AddMul(t + i, m.n, k, t[i] * m.n_inverse);
    const Wide s = Wide{t[i + k]} + carry + top;
    t[i + k] = static_cast<Limb>(s);
    top = static_cast<Limb>(s >> kLimbBits);
  }
  // The value top:t[k .. 2k) is below 2n: subtract n once when it is not below n.
  const Limb* value = t + k;
  Limb borrow = 0;
  for (std::size_t j = 0; j < k; ++j) {
    const Wide d = Wide{value[j]} - m.n[j] - borrow;
    t[j] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> kLimbBits) & 1;
  }
  const Limb* chosen = (top != 0 || borrow == 0) ? t : value;
  std::copy_n(chosen, k, r);
}

template <typename Row>
void MontgomeryMultiply(Limb* r, const Limb* a, const Limb* b, const Modulus& m, Limb* t) {
  Multiply<Row>(t, a, b, m);
  Reduce<Row>(r, t, m);
}

// r = a * R^-1 mod n: out of the Montgomery form.
template <typename Row>
void MontgomeryLeave(Limb* r, const Limb* a, const Modulus& m, Limb* t) {
  const std::size_t k = Count<Row>(m);
  std::copy_n(a, k, t);
  std::fill_n(t + k, k, Limb{0});
  Reduce<Row>(r, t, m);
}

// -n0^-1 mod 2^64 by Newton's iteration; n0 * n0 = 1 mod 8 gives the first
// three bits, and every step doubles the number of correct bits.
Limb NegatedInverse(Limb n0) {
  Limb inverse = n0;
  for (int step = 0; step < 5; ++step) inverse *= 2 - n0 * inverse;
  return 0 - inverse;
}

unsigned WindowSize(std::size_t exponent_bits) {
  if (exponent_bits < 24) return 1;
  if (exponent_bits < 80) return 3;
  if (exponent_bits < 240) return 4;
  if (exponent_bits < 672) return 5;
  return 6;
}

bool ExponentBit(const BigInt& e, std::size_t index) { return (e.limbs[index / 32] >> (index % 32)) & 1; }

// Limbs of work for k modulus limbs and a window: n, base, R^2, accumulator,
// product (2k + 2, also the dividend when R^2 is computed), divisor, and the
// table of odd powers.
std::size_t WorkLimbs(std::size_t k, unsigned window) { return (7 + (std::size_t{1} << (window - 1))) * k + 2; }

// result = base^e mod n. work holds WorkLimbs(k, window) limbs; n and base
// (already below n) are in its first two k-limb slots.
template <typename Row>
void Exponentiate(std::span<Limb> work, std::size_t k, const BigInt& e, unsigned window) {
  Limb* const n = work.data();
  Limb* const base = n + k;
  Limb* const rr = base + k;
  Limb* const acc = rr + k;
  Limb* const t = acc + k;
  Limb* const divisor = t + 2 * k + 2;
  Limb* const table = divisor + k;

  const Modulus m{n, k, NegatedInverse(n[0])};

  // R^2 mod n: 2^(128k) divided by n, both shifted so that n's top bit is set.
  const int shift = std::countl_zero(n[k - 1]);
  for (std::size_t i = 0; i < k; ++i) {
    divisor[i] = (n[i] << shift) | (shift != 0 && i > 0 ? n[i - 1] >> (kLimbBits - shift) : 0);
  }
  std::fill_n(t, 2 * k + 2, Limb{0});
  t[2 * k] = Limb{1} << shift;
  DivideNormalized<Limb, Wide>(std::span<Limb>(t, 2 * k + 2), std::span<const Limb>(divisor, k), {});
  for (std::size_t i = 0; i < k; ++i) {
    rr[i] = (t[i] >> shift) | (shift != 0 ? t[i + 1] << (kLimbBits - shift) : 0);
  }

  const std::size_t bits = BigIntBitLength(e);
  if (bits == 0) {
    MontgomeryLeave<Row>(acc, rr, m, t);  // R mod n, the Montgomery form of 1
  } else {
    // table[i] = base^(2i + 1), all in Montgomery form.
    MontgomeryMultiply<Row>(table, base, rr, m, t);
    if (window > 1) {
      MontgomeryMultiply<Row>(acc, table, table, m, t);
      for (std::size_t i = 1; i < (std::size_t{1} << (window - 1)); ++i) {
        MontgomeryMultiply<Row>(table + i * k, table + (i - 1) * k, acc, m, t);
      }
    }
    // The top bit is set, so the first window fills the accumulator.
    bool started = false;
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(bits) - 1;
    while (i >= 0) {
      if (!ExponentBit(e, static_cast<std::size_t>(i))) {
        MontgomeryMultiply<Row>(acc, acc, acc, m, t);
        --i;
        continue;
      }
      std::ptrdiff_t low = std::max<std::ptrdiff_t>(i - static_cast<std::ptrdiff_t>(window) + 1, 0);
      while (!ExponentBit(e, static_cast<std::size_t>(low))) ++low;
      std::size_t value = 0;
      for (std::ptrdiff_t b = i; b >= low; --b) value = value << 1 | ExponentBit(e, static_cast<std::size_t>(b));
      const Limb* power = table + (value >> 1) * k;
      if (!started) {
        std::copy_n(power, k, acc);
        started = true;
      } else {
        for (std::ptrdiff_t s = low; s <= i; ++s) MontgomeryMultiply<Row>(acc, acc, acc, m, t);
        MontgomeryMultiply<Row>(acc, acc, power, m, t);
      }
      i = low - 1;
    }
  }
  MontgomeryLeave<Row>(acc, acc, m, t);
}

}  // namespace

int BigIntExpMod(BigInt& x, const BigInt& a, const BigInt& e, const BigInt& n) {
  const std::size_t used_n = BigIntUsedLimbs(n);
  if (n.sign < 0 || used_n == 0 || (n.limbs[0] & 1) == 0) return kBigIntBadInput;
  if (e.sign < 0 && BigIntUsedLimbs(e) != 0) return kBigIntBadInput;

  const BigInt* base = &a;
  BigInt reduced;
  if (a.sign < 0 || BigIntCompareMagnitude(a, n) >= 0) {
    if (int rc = BigIntMod(reduced, a, n)) return rc;
    base = &reduced;
  }

  const std::size_t k = (used_n + 1) / 2;
  const unsigned window = WindowSize(BigIntBitLength(e));
  constexpr std::size_t kLargestFixed = 16;
  std::array<Limb, (7 + 32) * kLargestFixed + 2> stack_work;
  WipedVector<Limb> heap_work;
  std::span<Limb> work;
  const std::size_t work_limbs = WorkLimbs(k, window);
  if (work_limbs <= stack_work.size()) {
    work = std::span<Limb>(stack_work).first(work_limbs);
  } else {
    try {
      heap_work.resize(work_limbs);
    } catch (const std::exception&) {
      return kBigIntNoMemory;
    }
    work = heap_work;
  }

  // Load n and the base as 64-bit limbs.
  const std::size_t used_base = BigIntUsedLimbs(*base);
  const auto limb_of = [](const BigInt& v, std::size_t used, std::size_t index) -> Limb {
    return index < used ? v.limbs[index] : 0;
  };
  for (std::size_t i = 0; i < k; ++i) {
    work[i] = limb_of(n, used_n, 2 * i) | limb_of(n, used_n, 2 * i + 1) << 32;
    work[k + i] = limb_of(*base, used_base, 2 * i) | limb_of(*base, used_base, 2 * i + 1) << 32;
  }

#if defined(__x86_64__)
  if (k == AdxRow16::kLimbs && AdxRow16::Available()) {
    Exponentiate<AdxRow16>(work, k, e, window);
  } else {
    Exponentiate<PortableRow>(work, k, e, window);
  }
#else
  Exponentiate<PortableRow>(work, k, e, window);
#endif

  int rc = BigIntGrow(x, 2 * k);
  if (rc == kBigIntOk) {
    const Limb* result = work.data() + 3 * k;
    for (std::size_t i = 0; i < x.limbs.size(); ++i) {
      x.limbs[i] = i < 2 * k ? static_cast<std::uint32_t>(result[i / 2] >> (32 * (i % 2))) : 0;
    }
    x.sign = 1;
  }
  SecureWipe(std::as_writable_bytes(work));
  return rc;
}
