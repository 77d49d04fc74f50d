/*
 * Checks RsaPublicBlock against OpenSSL's raw RSA operations on generated 1024-bit keys.
 * RsaPublicBlock raises a 128-byte big-endian block to the power 65537 modulo a modulus given as
 * hexadecimal text. TestKey holds an OpenSSL key with its modulus both as that hex text and as a
 * padded block for comparisons. The tests cover refused inputs, fixed points, right-aligned short
 * results, how the modulus text is cut, and random agreement with OpenSSL.
 */
#include "common/rsa_public.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>

namespace {

using Block = std::array<std::uint8_t, kRsaBlockBytes>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

struct TestKey {
  // Each construction generates a fresh 1024-bit key; only the random-key test builds its own.
  Key key{EVP_RSA_gen(1024), EVP_PKEY_free};
  std::string modulus_text;
  Block modulus{};

  TestKey() {
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    char* hex = BN_bn2hex(n);
    modulus_text = hex;
    OPENSSL_free(hex);
    // The modulus is written big-endian with leading zeros to fill all 128 bytes, the same layout
    // as the blocks RsaPublicBlock takes.
    BN_bn2binpad(n, modulus.data(), static_cast<int>(modulus.size()));
    BN_free(n);
  }

  // OpenSSL's raw public (encrypt) or private (decrypt) operation.
  Block Raw(const Block& in, bool decrypt) const {
    // With RSA_NO_PADDING both calls are the bare modular power, so one whole 128-byte block goes
    // in and one comes out.
    KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    Block out{};
    std::size_t length = out.size();
    if (decrypt) {
      EXPECT_EQ(EVP_PKEY_decrypt_init(context.get()), 1);
      EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING), 1);
      EXPECT_EQ(EVP_PKEY_decrypt(context.get(), out.data(), &length, in.data(), in.size()), 1);
    } else {
      EXPECT_EQ(EVP_PKEY_encrypt_init(context.get()), 1);
      EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING), 1);
      EXPECT_EQ(EVP_PKEY_encrypt(context.get(), out.data(), &length, in.data(), in.size()), 1);
    }
    EXPECT_EQ(length, out.size());
    return out;
  }
};

const TestKey& SharedKey() {
  // Built on first use, then reused by every test that calls SharedKey.
  static const TestKey key;
  return key;
}

Block BlockOf(std::uint8_t last) {
  Block block{};
  block.back() = last;
  return block;
}

// Adds a small number to a big-endian block.
Block Plus(Block block, unsigned add) {
  // The carry runs from the last, least significant byte toward the first. For example, a block
  // ending in 0xFF plus 1 gives add = 0x100: that byte becomes 0x00 and 1 carries into the byte
  // before. A carry out of the first byte is dropped.
  for (std::size_t i = block.size(); i-- > 0 && add != 0;) {
    add += block[i];
    block[i] = static_cast<std::uint8_t>(add);
    add >>= 8;
  }
  return block;
}

TEST(RsaPublicBlock, InputNotBelowModulusIsRefusedAndOutputKept) {
  const TestKey& key = SharedKey();
  Block all_ones;
  all_ones.fill(0xFF);
  // The inputs are the modulus itself, the modulus plus 1, the modulus plus 65536, and the largest
  // 128-byte value; each must be refused.
  for (const Block& input : {key.modulus, Plus(key.modulus, 1), Plus(key.modulus, 0x10000), all_ones}) {
    Block output;
    output.fill(0xA5);
    EXPECT_EQ(RsaPublicBlock(input, output, key.modulus_text), kRsaPublicFailed);
    // A refused call leaves every 0xA5 byte of the output in place.
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](std::uint8_t b) { return b == 0xA5; }));
  }
}

TEST(RsaPublicBlock, ZeroAndOneAreFixedPoints) {
  const TestKey& key = SharedKey();
  for (std::uint8_t value : {0, 1}) {
    Block output;
    output.fill(0xA5);
    EXPECT_EQ(RsaPublicBlock(BlockOf(value), output, key.modulus_text), 0);
    EXPECT_EQ(output, BlockOf(value));
  }
}

// A short result still fills all 128 bytes, zeros in front: the input is
// chosen with the private key so that the result is 0x0102.
TEST(RsaPublicBlock, ShortResultIsRightAligned) {
  const TestKey& key = SharedKey();
  Block wanted{};
  wanted[126] = 0x01;
  wanted[127] = 0x02;
  // The private operation gives a block whose public power is the wanted value.
  const Block input = key.Raw(wanted, true);
  Block output;
  output.fill(0xA5);
  ASSERT_EQ(RsaPublicBlock(input, output, key.modulus_text), 0);
  EXPECT_EQ(output, wanted);
}

// Only the digits after a stray character form the modulus.
TEST(RsaPublicBlock, ModulusTextIsCutAtTheLastNonDigit) {
  const std::string tail = "C4F1A96B3D27E5880F1B22D9A3C4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F7";
  // The text is exactly kRsaModulusDigits long, with an 'x' just before the tail, so only the
  // 64-digit tail is read as the modulus. The expected result is 2 to the 65537th power modulo
  // that tail, computed with BN_mod_exp.
  const std::string text = std::string(kRsaModulusDigits - tail.size() - 1, 'F') + "x" + tail;
  Bn n(nullptr, BN_free);
  BIGNUM* parsed = nullptr;
  BN_hex2bn(&parsed, tail.c_str());
  n.reset(parsed);
  Bn two(BN_new(), BN_free);
  Bn e(BN_new(), BN_free);
  Bn expected(BN_new(), BN_free);
  BN_set_word(two.get(), 2);
  BN_set_word(e.get(), 65537);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
  BN_mod_exp(expected.get(), two.get(), e.get(), n.get(), context.get());
  Block wanted{};
  BN_bn2binpad(expected.get(), wanted.data(), static_cast<int>(wanted.size()));

  Block output{};
  EXPECT_EQ(RsaPublicBlock(BlockOf(2), output, text), 0);
  EXPECT_EQ(output, wanted);
  // Text beyond the 256th character is not read.
  EXPECT_EQ(RsaPublicBlock(BlockOf(2), output, text + "0"), 0);
  EXPECT_EQ(output, wanted);
  // A cut that leaves an even modulus fails in the arithmetic.
  EXPECT_EQ(RsaPublicBlock(BlockOf(2), output, std::string(255, 'F') + "2"), kRsaPublicFailed | 4);
}

TEST(RsaPublicBlock, MatchesOpenSslOnRandomKeysAndBlocks) {
  std::mt19937 random(31337);
  for (int k = 0; k < 3; ++k) {
    const TestKey key;
    std::string lower = key.modulus_text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    for (int round = 0; round < 40; ++round) {
      Block input;
      for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
      // Keep the input below the modulus; sometimes much smaller.
      input[0] = static_cast<std::uint8_t>(random() % key.modulus[0]);
      // Every eighth round zeros up to 126 leading bytes.
      if (round % 8 == 0) std::fill_n(input.begin(), random() % 127, 0);
      Block output{};
      // Odd rounds pass the modulus text in lower case.
      ASSERT_EQ(RsaPublicBlock(input, output, round % 2 ? lower : key.modulus_text), 0);
      EXPECT_EQ(output, key.Raw(input, false));
    }
  }
}

}  // namespace
