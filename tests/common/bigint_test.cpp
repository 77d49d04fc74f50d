/*
 * Tests the BigInt routines against OpenSSL's BIGNUM, with every result compared as the uppercase
 * hexadecimal text of BN_bn2hex. The helpers carry values both ways: a BigInt is read from a
 * BIGNUM's hex text, and a BIGNUM is rebuilt from a BigInt's big-endian bytes with its sign set
 * apart. The random tests seed mt19937 with fixed numbers, but only the operand sizes, signs,
 * shifts and small multipliers come from it; the operand bits come from OpenSSL's own generator
 * through BN_rand.
 */
#include "common/bigint.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using BnContext = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

Bn NewBn() { return Bn(BN_new(), BN_free); }

// A parse that does not return kBigIntOk records a non-fatal failure naming the text, and whatever
// x holds is still returned.
BigInt FromText(const std::string& text, int radix = 16) {
  BigInt x;
  EXPECT_EQ(BigIntReadText(x, radix, text), kBigIntOk) << text;
  return x;
}

// Going through BN_bn2hex brings a negative BIGNUM across as a leading "-", which BigIntReadText
// takes as the sign.
BigInt FromBn(const BIGNUM* bn) {
  char* hex = BN_bn2hex(bn);
  BigInt x = FromText(hex);
  OPENSSL_free(hex);
  return x;
}

// The buffer is one byte longer than the bit length needs, so zero, of bit length 0, still gets
// one byte; 33 bits, for example, give 5 + 1 = 6 bytes. BN_bin2bn reads the bytes as an unsigned
// magnitude, so the sign is applied afterwards from x.sign.
Bn ToBn(const BigInt& x) {
  std::vector<std::uint8_t> bytes((BigIntBitLength(x) + 7) / 8 + 1);
  EXPECT_EQ(BigIntWriteBytes(x, bytes), kBigIntOk);
  Bn bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free);
  BN_set_negative(bn.get(), x.sign < 0);
  return bn;
}

// BN_bn2hex writes whole bytes, which is why the expected texts read "01AF" or "0102030405", with
// "-" before a negative value and "0" for zero.
std::string Hex(const BIGNUM* bn) {
  char* hex = BN_bn2hex(bn);
  std::string text = hex;
  OPENSSL_free(hex);
  return text;
}

// Routing a BigInt through ToBn puts both sides of each comparison in the same text form.
std::string Hex(const BigInt& x) { return Hex(ToBn(x).get()); }

// BN_RAND_TOP_ANY lets the value come out shorter than bits, or zero, and bits of 0 always give
// zero.
Bn RandomBn(std::mt19937& random, int bits, bool may_be_negative) {
  Bn bn = NewBn();
  BN_rand(bn.get(), bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  if (may_be_negative && random() % 2 == 0) BN_set_negative(bn.get(), 1);
  return bn;
}

// Every call runs while the array is built, in order, and most of them write into x, so each case
// meets x as the earlier ones left it; the results are only compared afterwards.
TEST(BigInt, ErrorCodes) {
  BigInt x = FromText("1234");
  BigInt zero;
  BigInt odd = FromText("F1");
  BigInt even = FromText("F2");
  BigInt negative = FromText("-F1");
  std::uint8_t buffer[1] = {0x5A};
  struct Case {
    const char* what;
    int result;
    int expected;
  } cases[] = {
      {"radix 1", BigIntReadText(x, 1, "1"), kBigIntBadInput},
      {"radix 17", BigIntReadText(x, 17, "1"), kBigIntBadInput},
      {"digit beyond radix", BigIntReadText(x, 8, "1289"), kBigIntInvalidCharacter},
      {"two bytes into one", BigIntWriteBytes(FromText("1234"), buffer), kBigIntBufferTooSmall},
      {"|5| - |-7|", BigIntSubMagnitude(x, FromText("5"), FromText("-7")), kBigIntNegativeResult},
      {"divide by zero", BigIntDivide(x, odd, FromText("5"), zero), kBigIntDivisionByZero},
      {"mod by zero", BigIntMod(x, FromText("5"), zero), kBigIntDivisionByZero},
      {"even modulus", BigIntExpMod(x, odd, odd, even), kBigIntBadInput},
      {"zero modulus", BigIntExpMod(x, odd, odd, zero), kBigIntBadInput},
      {"negative modulus", BigIntExpMod(x, odd, odd, negative), kBigIntBadInput},
      {"negative exponent", BigIntExpMod(x, odd, negative, odd), kBigIntBadInput},
      {"shift beyond memory", BigIntShiftLeft(odd, std::numeric_limits<std::size_t>::max()), kBigIntNoMemory},
      {"grow beyond the limit", BigIntGrow(x, kBigIntMaxLimbs + 1), kBigIntNoMemory},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(buffer[0], 0x5A);  // a refused write leaves the buffer alone
}

// Reading continues past a bad character by starting over, so only the digits after the last
// non-digit count: "FFGz12" gives 0x12 and "9x255" gives 255. The text "" or "-" alone gives zero.
TEST(BigInt, ReadTextKeepsTheDigitsAfterTheLastNonDigit) {
  struct Case {
    int radix;
    const char* text;
    int result;
    const char* value;  // hexadecimal
  } cases[] = {
      {16, "-1aF", kBigIntOk, "-01AF"},
      {16, "", kBigIntOk, "0"},
      {16, "-", kBigIntOk, "0"},
      {16, "-0", kBigIntOk, "0"},
      {16, "FFGz12", kBigIntInvalidCharacter, "12"},
      {16, "12 34", kBigIntInvalidCharacter, "34"},
      {16, "1-2", kBigIntInvalidCharacter, "02"},
      {10, "-4294967296", kBigIntOk, "-0100000000"},
      {10, "9x255", kBigIntInvalidCharacter, "FF"},
      {2, "1021", kBigIntInvalidCharacter, "01"},
  };
  for (const Case& c : cases) {
    // The preloaded value is wider than any case's result, so a high limb left over from it would
    // show in the hex.
    BigInt x = FromText("DEADBEEFDEADBEEFDEADBEEF");  // old limbs must not show through
    EXPECT_EQ(BigIntReadText(x, c.radix, c.text), c.result) << c.text;
    EXPECT_EQ(Hex(x), c.value) << c.text;
  }
}

TEST(BigInt, BytesAreBigEndianAndRightAligned) {
  const std::uint8_t in[] = {0, 0, 0x01, 0x02, 0x03, 0x04, 0x05};
  BigInt x;
  ASSERT_EQ(BigIntReadBytes(x, in), kBigIntOk);
  EXPECT_EQ(Hex(x), "0102030405");
  // The leading zero bytes are skipped, and 0x0102030405 has 33 bits: 32 for its low four bytes
  // and 1 for the top byte 0x01.
  EXPECT_EQ(BigIntBitLength(x), 33u);
  std::uint8_t out[8];
  std::fill(std::begin(out), std::end(out), 0xEE);
  // Writing into 8 bytes aligns the value right and zero-fills the first three bytes over the 0xEE
  // filler.
  ASSERT_EQ(BigIntWriteBytes(x, out), kBigIntOk);
  EXPECT_EQ(std::vector<std::uint8_t>(std::begin(out), std::end(out)),
            (std::vector<std::uint8_t>{0, 0, 0, 1, 2, 3, 4, 5}));
  std::uint8_t exact[5];
  EXPECT_EQ(BigIntWriteBytes(x, exact), kBigIntOk);
  BigInt zero;
  std::uint8_t none[1] = {0xEE};
  // Zero fits an empty span, and in a one-byte buffer it is written as a single 0.
  EXPECT_EQ(BigIntWriteBytes(zero, std::span<std::uint8_t>(none, 0)), kBigIntOk);
  EXPECT_EQ(BigIntWriteBytes(zero, none), kBigIntOk);
  EXPECT_EQ(none[0], 0);
}

TEST(BigInt, CompareIsSigned) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"5", "5", 0},        {"-5", "5", -1},      {"5", "-5", 1},  {"-6", "-5", -1},
      {"100000000", "FFFFFFFF", 1}, {"0", "-0", 0}, {"-0", "1", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BigIntCompare(FromText(c.a), FromText(c.b)), c.expected) << c.a << " " << c.b;
  }
  // The int32 minimum, whose magnitude 0x80000000 has no positive int32, must compare equal to
  // -80000000.
  EXPECT_EQ(BigIntCompareInt(FromText("-80000000"), std::numeric_limits<std::int32_t>::min()), 0);
  EXPECT_EQ(BigIntCompareInt(FromText("100000000"), 7), 1);
  EXPECT_EQ(BigIntCompareInt(FromText("-3"), -2), -1);
  EXPECT_EQ(BigIntCompareInt(FromText("0"), -1), 1);
}

// Every operation against OpenSSL on random signed operands of many sizes,
// each also computed in place (the result being one of the operands).
TEST(BigInt, ArithmeticMatchesOpenSsl) {
  std::mt19937 random(20240611);
  BnContext context(BN_CTX_new(), BN_CTX_free);
  for (int round = 0; round < 300; ++round) {
    const Bn a_bn = RandomBn(random, static_cast<int>(random() % 700), true);
    const Bn b_bn = RandomBn(random, static_cast<int>(random() % 400) + 1, true);
    // BN_rand can give a zero divisor, which BigIntDivide and BigIntMod refuse, so that round is
    // skipped.
    if (BN_is_zero(b_bn.get())) continue;
    const BigInt a = FromBn(a_bn.get());
    const BigInt b = FromBn(b_bn.get());
    Bn expected = NewBn();
    Bn expected_remainder = NewBn();
    BigInt x;
    BigInt r;

    BN_add(expected.get(), a_bn.get(), b_bn.get());
    ASSERT_EQ(BigIntAdd(x, a, b), kBigIntOk);
    EXPECT_EQ(Hex(x), Hex(expected.get()));
    // The in-place forms alias the result with the first operand for add, mul and mod, and with
    // the second for sub.
    BigInt in_place = a;
    ASSERT_EQ(BigIntAdd(in_place, in_place, b), kBigIntOk);
    EXPECT_EQ(Hex(in_place), Hex(expected.get()));

    BN_sub(expected.get(), a_bn.get(), b_bn.get());
    in_place = b;
    ASSERT_EQ(BigIntSub(in_place, a, in_place), kBigIntOk);
    EXPECT_EQ(Hex(in_place), Hex(expected.get()));

    BN_mul(expected.get(), a_bn.get(), b_bn.get(), context.get());
    in_place = a;
    ASSERT_EQ(BigIntMul(in_place, in_place, b), kBigIntOk);
    EXPECT_EQ(Hex(in_place), Hex(expected.get()));

    const std::uint32_t small = static_cast<std::uint32_t>(random());
    Bn small_bn = NewBn();
    BN_set_word(small_bn.get(), small);
    BN_mul(expected.get(), a_bn.get(), small_bn.get(), context.get());
    ASSERT_EQ(BigIntMulInt(x, a, small), kBigIntOk);
    EXPECT_EQ(Hex(x), Hex(expected.get()));

    // BN_div truncates toward zero and gives the remainder the dividend's sign, so BigIntDivide
    // must do the same for each sign pair.
    BN_div(expected.get(), expected_remainder.get(), a_bn.get(), b_bn.get(), context.get());
    ASSERT_EQ(BigIntDivide(x, r, a, b), kBigIntOk);
    EXPECT_EQ(Hex(x), Hex(expected.get())) << Hex(a_bn.get()) << " / " << Hex(b_bn.get());
    EXPECT_EQ(Hex(r), Hex(expected_remainder.get()));

    // BN_nnmod always yields a value in [0, |b|), so BigIntMod must turn a negative a into a
    // non-negative residue.
    BN_nnmod(expected.get(), a_bn.get(), b_bn.get(), context.get());
    in_place = a;
    ASSERT_EQ(BigIntMod(in_place, in_place, b), kBigIntOk);
    EXPECT_EQ(Hex(in_place), Hex(expected.get()));

    const int shift = static_cast<int>(random() % 100);
    BN_lshift(expected.get(), a_bn.get(), shift);
    x = a;
    ASSERT_EQ(BigIntShiftLeft(x, static_cast<std::size_t>(shift)), kBigIntOk);
    EXPECT_EQ(Hex(x), Hex(expected.get()));
    BN_rshift(expected.get(), a_bn.get(), shift);
    x = a;
    ASSERT_EQ(BigIntShiftRight(x, static_cast<std::size_t>(shift)), kBigIntOk);
    EXPECT_EQ(Hex(x), Hex(expected.get()));
    EXPECT_EQ(BigIntBitLength(a), static_cast<std::size_t>(BN_num_bits(a_bn.get())));
  }
}

// Operands where the estimated quotient limb is one too large and the
// divisor has to be added back, and divisors of one limb.
TEST(BigInt, DivisionEdgeCasesMatchOpenSsl) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {
      {"800000000000000000000003", "200000000000000000000001"},
      {"800000000000000000000003", "-200000000000000000000001"},
      {"-800000000000000000000003", "200000000000000000000001"},
      {"7FFF000080000000000000000000", "800000000000000000000001"},
      {"-FFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFF"},
      {"FFFFFFFFFFFFFFFFFFFFFFFF", "1"},
      {"10000000000000000", "FFFFFFFF"},
      {"FFFFFFFF", "FFFFFFFFFFFF"},
  };
  BnContext context(BN_CTX_new(), BN_CTX_free);
  for (const Case& c : cases) {
    BIGNUM* parsed_a = nullptr;
    BIGNUM* parsed_b = nullptr;
    BN_hex2bn(&parsed_a, c.a);
    BN_hex2bn(&parsed_b, c.b);
    Bn a(parsed_a, BN_free);
    Bn b(parsed_b, BN_free);
    Bn q = NewBn();
    Bn r = NewBn();
    BN_div(q.get(), r.get(), a.get(), b.get(), context.get());
    BigInt quotient;
    BigInt remainder;
    // FromText reads the same hex strings that BN_hex2bn was given, signs included.
    ASSERT_EQ(BigIntDivide(quotient, remainder, FromText(c.a), FromText(c.b)), kBigIntOk);
    EXPECT_EQ(Hex(quotient), Hex(q.get())) << c.a << " / " << c.b;
    EXPECT_EQ(Hex(remainder), Hex(r.get())) << c.a << " / " << c.b;
  }
}

TEST(BigInt, DecimalTextMatchesOpenSsl) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    Bn bn = RandomBn(random, static_cast<int>(random() % 300), true);
    // BN_bn2dec writes signed decimal text, and reading it in radix 10 must give the same value as
    // the BIGNUM.
    char* decimal = BN_bn2dec(bn.get());
    BigInt x = FromText(decimal, 10);
    OPENSSL_free(decimal);
    EXPECT_EQ(Hex(x), Hex(bn.get()));
  }
}

// Modulus sizes of the fixed (512, 1024 bits) and general paths, exponent
// sizes of every window width, bases above the modulus and negative.
TEST(BigInt, ExpModMatchesOpenSsl) {
  std::mt19937 random(99);
  BnContext context(BN_CTX_new(), BN_CTX_free);
  const int modulus_bits[] = {2, 31, 64, 65, 500, 512, 1000, 1024, 1025, 2048};
  const int exponent_bits[] = {0, 1, 17, 30, 100, 300, 700};
  for (int n_bits : modulus_bits) {
    for (int e_bits : exponent_bits) {
      Bn n_bn = NewBn();
      // BN_RAND_BOTTOM_ODD keeps every modulus odd, since BigIntExpMod refuses even ones; 2 bits
      // give 1 or 3.
      BN_rand(n_bn.get(), n_bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ODD);
      // Setting bit n_bits and subtracting 1 leaves n_bits ones, for example 0xFF for 8 bits; both
      // replacements are odd as well.
      if (e_bits == 17 && n_bits > 2) {  // extreme moduli: all ones, and 2^(bits-1) + 1
        BN_zero(n_bn.get());
        BN_set_bit(n_bn.get(), n_bits);
        BN_sub_word(n_bn.get(), 1);
      } else if (e_bits == 30 && n_bits > 2) {
        BN_zero(n_bn.get());
        BN_set_bit(n_bn.get(), n_bits - 1);
        BN_add_word(n_bn.get(), 1);
      }
      // The base is 8 bits longer than the modulus and may be negative, while OpenSSL is given it
      // reduced into [0, n) by BN_nnmod, so BigIntExpMod must do that reduction itself.
      const Bn a_bn = RandomBn(random, n_bits + 8, true);
      Bn e_bn = NewBn();
      // With e_bits of 0 the exponent stays zero from BN_new; otherwise BN_RAND_TOP_ONE makes it
      // exactly e_bits long, so each window width is reached.
      if (e_bits > 0) BN_rand(e_bn.get(), e_bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
      Bn expected = NewBn();
      Bn reduced = NewBn();
      BN_nnmod(reduced.get(), a_bn.get(), n_bn.get(), context.get());
      BN_mod_exp(expected.get(), reduced.get(), e_bn.get(), n_bn.get(), context.get());
      BigInt x;
      ASSERT_EQ(BigIntExpMod(x, FromBn(a_bn.get()), FromBn(e_bn.get()), FromBn(n_bn.get())), kBigIntOk);
      EXPECT_EQ(Hex(x), Hex(expected.get())) << n_bits << " " << e_bits;
    }
  }
  // Every value modulo 1 is 0, so 5^3 mod 1 must give "0".
  BigInt one = FromText("1");
  BigInt x;
  ASSERT_EQ(BigIntExpMod(x, FromText("5"), FromText("3"), one), kBigIntOk);
  EXPECT_EQ(Hex(x), "0");
}

}  // namespace
