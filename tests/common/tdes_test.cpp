/*
 * Tests the triple-DES module in CBC mode: single blocks against published DES answers, random
 * streams cut into runs against OpenSSL, the portable and vector deciphering loops, padding in
 * both directions, refused buffers, and PaddedLength. OpensslTdes is the reference. The helpers
 * convert hex, build keys and chaining values, and rebuild the padded text the cipher sees.
 * Enciphering writes its padding or zero completion into the input buffer after the data, so
 * inputs carry eight spare bytes.
 */
#include "common/tdes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/tdes_block.h"
#include "tests/common/openssl_tdes.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes FromHex(std::string_view hex) {
  // Half the digit count gives the byte count, so an odd last digit is left out.
  Bytes bytes(hex.size() / 2);
  HexDecode(bytes, hex);
  return bytes;
}

std::string ToHex(std::span<const unsigned char> bytes) {
  std::string text(2 * bytes.size(), ' ');
  HexEncode(text, bytes);
  return text;
}

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

// Keys are built from 24 bytes and chaining values from 8, starting at the vector's first byte.
TdesKey KeyOf(const Bytes& bytes) { return TdesKey(bytes.data(), 24); }
TdesChainingValue ChainOf(const Bytes& bytes) { return TdesChainingValue(bytes.data(), 8); }

// The plain text as the cipher sees it after padding or zero completion.
Bytes Padded(Bytes plain, bool padding) {
  // With padding the text always grows by 1 to 8 bytes, each holding that count; without padding
  // it is zero-filled to the next multiple of 8. For 13 bytes both give 16, with fill 3 and fill 0
  // respectively. For 16 bytes, padding gives 24 with fill 8.
  std::size_t total = padding ? plain.size() / 8 * 8 + 8 : (plain.size() + 7) / 8 * 8;
  auto fill = static_cast<unsigned char>(padding ? total - plain.size() : 0);
  plain.resize(total, fill);
  return plain;
}

// One block under a zero chaining value, so CBC gives the bare cipher.
TEST(Tdes, PublishedKnownAnswers) {
  struct Case {
    const char* key;  // 16 digits: one DES key used as K1, K2 and K3
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},  // variable plain text
      {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},  // variable key
      {"0101010101010180", "0000000000000000", "9CC62DF43B6EED74"},
      {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},  // permutation operation
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},  // substitution tables
      {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
      {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      // Three different keys: "The qufck brown fox jump", block by block.
      {"0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "5468652071756663", "A826FD8CE53B855F"},
      {"0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "6B2062726F776E20", "CCE21C8112256FE6"},
      {"0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "666F78206A756D70", "68D5C05DD9B6B900"},
  };
  const Bytes zero(8, 0);
  for (const auto& c : cases) {
    std::string key_hex = c.key;
    // Sixteen digits are repeated as K1, K2 and K3, so the triple cipher reduces to single DES and
    // single-DES answers apply.
    if (key_hex.size() == 16) key_hex = key_hex + key_hex + key_hex;
    Bytes key = FromHex(key_hex);
    Bytes data = FromHex(c.plain);
    // The call runs in place and returns the number of bytes produced, here one block.
    EXPECT_EQ(TdesOneShot(kTdesOneShotNoPadding, data, data, 8, KeyOf(key), ChainOf(zero)), 8u);
    EXPECT_EQ(ToHex(data), c.cipher) << c.key << " " << c.plain;
    EXPECT_EQ(TdesOneShot(kTdesOneShotDecipher | kTdesOneShotNoPadding, data, data, 8, KeyOf(key), ChainOf(zero)),
              8u);
    EXPECT_EQ(ToHex(data), c.plain) << c.key << " " << c.cipher;
  }
}

// Streams cut into random runs (multiples of 8, the last one padding or
// not) against OpenSSL's CBC over the same padded text.
TEST(Tdes, ChunkedRunsMatchOpensslStream) {
  // A fixed seed keeps the 300 trials the same on every run.
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes key = RandomBytes(random, 24);
    Bytes iv = RandomBytes(random, 8);
    Bytes plain = RandomBytes(random, random() % 300);
    bool padding = trial % 2 == 0;
    Bytes expected = OpensslTdes(true, OpensslMode::kCbc, key, iv, Padded(plain, padding));
    SCOPED_TRACE("trial " + std::to_string(trial) + " length " + std::to_string(plain.size()));

    TdesContext encipher;
    TdesSetup(encipher, kTdesEncipher, KeyOf(key), ChainOf(iv));
    Bytes buffer = plain;
    // Eight spare bytes past the data give the last run room to pad or zero-complete in the input
    // buffer.
    buffer.resize(plain.size() + 8);
    Bytes cipher(buffer.size());
    std::size_t done = 0;
    std::size_t produced = 0;
    while (true) {
      // Runs are 0 to 40 bytes in steps of 8; the last run takes whatever remains, so only it may
      // be a partial block.
      std::size_t run = 8 * (random() % 6);
      bool last = run >= plain.size() - done;
      if (last) run = plain.size() - done;
      // The context carries the chaining value from one run to the next, so the runs together must
      // match OpenSSL's single pass.
      produced += TdesRun(encipher, std::span(buffer).subspan(done), std::span(cipher).subspan(done), run,
                          last && padding);
      done += run;
      if (last) break;
    }
    cipher.resize(produced);
    ASSERT_EQ(cipher, expected);

    TdesContext decipher;
    TdesSetup(decipher, kTdesDecipher, KeyOf(key), ChainOf(iv));
    std::size_t length = 0;
    for (done = 0; done < cipher.size();) {
      // Deciphering uses its own cuts of up to 312 bytes, in place; only the run that reaches the
      // end strips the padding.
      std::size_t run = std::min<std::size_t>(8 * (random() % 40), cipher.size() - done);
      bool last = done + run == cipher.size();
      auto part = std::span(cipher).subspan(done, run);
      length += TdesRun(decipher, part, part, run, last && padding);  // in place
      done += run;
    }
    // Without padding the zero completion is deciphered too, so the length equals the enciphered
    // size.
    EXPECT_EQ(length, padding ? plain.size() : expected.size());
    cipher.resize(plain.size());
    EXPECT_EQ(cipher, plain);
  }
}

// The portable and the vector deciphering loops, in and out of place, over
// lengths around their group sizes.
TEST(TdesBlock, DecipherFormsMatchOpenssl) {
  std::mt19937 random(7);
  std::vector<std::pair<const char*, decltype(&tdes::CbcDecipherPortable)>> forms = {
      {"portable", &tdes::CbcDecipherPortable}};
  // The vector loop is tried only where the processor supports it.
  if (tdes::HasVectorDecipher()) forms.emplace_back("vector", &tdes::CbcDecipherVector);
  for (std::size_t blocks : {0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 64, 100}) {
    Bytes key = RandomBytes(random, 24);
    Bytes iv = RandomBytes(random, 8);
    Bytes plain = RandomBytes(random, 8 * blocks);
    Bytes cipher = OpensslTdes(true, OpensslMode::kCbc, key, iv, plain);
    TdesContext context;
    TdesSetup(context, kTdesDecipher, KeyOf(key), ChainOf(iv));
    tdes::Block last{};
    // After deciphering, the chaining value must be the last cipher block, or the starting value
    // when there are no blocks.
    std::copy_n(blocks == 0 ? iv.begin() : cipher.end() - 8, 8, last.begin());
    for (const auto& [name, decipher] : forms) {
      for (bool in_place : {false, true}) {
        SCOPED_TRACE(std::string(name) + (in_place ? " in place, " : ", ") + std::to_string(blocks) + " blocks");
        tdes::Block chain;
        std::copy_n(iv.begin(), 8, chain.begin());
        Bytes input = cipher;
        Bytes separate(cipher.size());
        // In place, output names the same vector as input.
        Bytes& output = in_place ? input : separate;
        decipher(context.reverse, chain, input, output);
        EXPECT_EQ(output, plain);
        EXPECT_EQ(chain, last);
      }
    }
  }
}

TEST(Tdes, PaddingOnEncipher) {
  const Bytes key = FromHex("C27A94E05B1D83F6A9E2074DB51C68F3D40E9B27A65C18E3");
  struct Case {
    std::size_t length;
    bool padding;
    std::size_t result;
    unsigned char fill;
  } cases[] = {
      {16, true, 24, 8},   // a whole block of eights
      {16, false, 16, 0},
      {13, true, 16, 3},
      {13, false, 16, 0},  // completed with three zero bytes
      {0, true, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.padding ? " padded" : " not padded"));
    Bytes plain(c.length, 0x41);
    Bytes buffer = plain;
    // Bytes past the data are 0xEE, so the later check shows the padding or zero completion
    // written over them.
    buffer.resize(c.length + 8, 0xEE);
    Bytes out(buffer.size());
    int flags = c.padding ? 0 : kTdesOneShotNoPadding;
    // ChainOf(key) uses the key's first eight bytes as the chaining value, which is why OpenSSL
    // gets std::span(key).first(8) below.
    ASSERT_EQ(TdesOneShot(flags, buffer, out, c.length, KeyOf(key), ChainOf(key)), c.result);
    Bytes expected_plain = plain;
    expected_plain.resize(c.result, c.fill);
    // The padding went into the input buffer after the data.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.result)), expected_plain);
    out.resize(c.result);
    EXPECT_EQ(out, OpensslTdes(true, OpensslMode::kCbc, key, std::span(key).first(8), expected_plain));
  }
}

TEST(Tdes, PaddingOnDecipherReadsOnlyTheLastByte) {
  const Bytes key = FromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  struct Case {
    unsigned char last;
    std::size_t result;
  } cases[] = {{0, 16}, {1, 15}, {8, 8}, {9, 16}, {0x80, 16}};
  // A last byte from 1 to 8 strips that many bytes; 0, 9 and 0x80 are not padding counts, so all
  // 16 bytes remain.
  for (const auto& c : cases) {
    Bytes plain(16, 0x20);  // other bytes are not checked against the padding
    plain[15] = c.last;
    Bytes data = OpensslTdes(true, OpensslMode::kCbc, key, std::span(key).first(8), plain);
    EXPECT_EQ(TdesOneShot(kTdesOneShotDecipher, data, data, 16, KeyOf(key), ChainOf(key)), c.result)
        << int{c.last};
    // Deciphering in place leaves the whole plain text in the buffer, padding byte included.
    EXPECT_EQ(data, plain);
  }
  // Only whole blocks are deciphered; shorter than a block gives nothing.
  Bytes data(13, 0);
  // The 13 bytes hold one whole block, so 8 bytes come back.
  EXPECT_EQ(TdesOneShot(kTdesOneShotDecipher | kTdesOneShotNoPadding, data, data, 13, KeyOf(key), ChainOf(key)), 8u);
  EXPECT_EQ(TdesOneShot(kTdesOneShotDecipher, data, data, 7, KeyOf(key), ChainOf(key)), 0u);
}

// The system passes the key as its own chaining value: a zero block then
// enciphers to E(K3, D(K2, E(K1, K1))).
TEST(Tdes, KeyAsItsOwnChainingValue) {
  const Bytes key = FromHex("C27A94E05B1D83F6A9E2074DB51C68F3D40E9B27A65C18E3");
  const Bytes no_iv(8, 0);
  Bytes data(8, 0);
  ASSERT_EQ(TdesOneShot(kTdesOneShotNoPadding, data, data, 8, KeyOf(key), ChainOf(key)), 8u);
  // CBC XORs the zero block with the chaining value, which is the key's first eight bytes, so one
  // ECB block of those bytes gives the same result.
  EXPECT_EQ(data, OpensslTdes(true, OpensslMode::kEcb, key, no_iv, std::span(key).first(8)));
}

TEST(Tdes, RefusesBuffersTooSmallOrOverlapping) {
  const Bytes key(24, 0x5A);
  std::array<unsigned char, 64> memory{};
  std::span<unsigned char> all(memory);
  struct Case {
    const char* what;
    int direction;
    std::span<unsigned char> input;
    std::span<unsigned char> output;
    std::size_t length;
    bool padding;
  } cases[] = {
      {"no room for the padding", kTdesEncipher, all.first(23), all.subspan(32, 24), 16, true},
      {"no room for the zero completion", kTdesEncipher, all.first(13), all.subspan(32, 16), 13, false},
      {"output too short", kTdesEncipher, all.first(24), all.subspan(32, 16), 16, true},
      {"length beyond input", kTdesDecipher, all.first(16), all.subspan(32, 32), 24, false},
      {"deciphered output too short", kTdesDecipher, all.first(24), all.subspan(32, 16), 24, true},
      {"output shifted into input", kTdesEncipher, all.first(24), all.subspan(8, 24), 16, true},
  };
  // Each case breaks one size rule. Enciphering 16 bytes with padding needs 24 bytes of input and
  // of output, and 13 bytes without padding need 16. The length may not pass the input's end.
  // Deciphering needs an output that holds every deciphered byte before the padding is removed. An
  // output that starts inside the input is refused.
  for (const auto& c : cases) {
    TdesContext context;
    TdesSetup(context, c.direction, KeyOf(key), ChainOf(key));
    // The 0x33 fill shows that a refused run writes nothing, to the input or to the output.
    memory.fill(0x33);
    EXPECT_EQ(TdesRun(context, c.input, c.output, c.length, c.padding), 0u) << c.what;
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](unsigned char b) { return b == 0x33; })) << c.what;
  }
}

TEST(Tdes, PaddedLength) {
  struct Case {
    std::int64_t length;
    std::int64_t padded;
  } cases[] = {
      {16, 24}, {13, 16}, {0, 0}, {-8, 0}, {1, 8}, {7, 8}, {8, 16},
      {2147483639, 2147483640}, {2147483640, 2147483648}, {2147483641, 0},
  };
  // Zero and negative lengths give 0. Lengths up to 2147483640 are padded to the next multiple of
  // 8 above them, so 2147483640 becomes 2147483648; one byte more gives 0.
  for (const auto& c : cases) EXPECT_EQ(PaddedLength(c.length), c.padded) << c.length;
}

}  // namespace
