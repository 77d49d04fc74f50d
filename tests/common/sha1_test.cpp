/*
 * Checks the SHA-1 context calls on both engines against published digests and OpenSSL. The cases
 * cover every length up to 200 bytes, messages fed in pieces of many sizes, and the zeroing of the
 * context by Sha1Final. Digest drives one context through a message and returns the upper-case hex
 * text, so each test compares plain strings.
 */
#include "common/sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string Text(std::span<const std::uint8_t> digest) {
  std::string text(2 * digest.size(), '?');
  HexEncode(text, digest);
  return text;
}

// Feeds the message in pieces of the given sizes, cycling through them.
std::string Digest(Sha1Engine engine, std::span<const std::uint8_t> message, std::vector<std::size_t> pieces = {}) {
  Sha1Context context;
  Sha1Init(context, engine);
  // No sizes means the whole message in one call; an empty message makes no Sha1Update call at
  // all.
  if (pieces.empty()) pieces = {message.size()};
  for (std::size_t offset = 0, i = 0; offset < message.size(); ++i) {
    // The last piece is cut to what remains. A zero size passes an empty span and advances
    // nothing, so only nonzero sizes move the loop forward.
    const std::size_t take = std::min(pieces[i % pieces.size()], message.size() - offset);
    Sha1Update(context, message.subspan(offset, take));
    offset += take;
  }
  std::uint8_t digest[kSha1DigestBytes];
  EXPECT_EQ(Sha1Final(context, digest), 0);
  return Text(digest);
}

std::string OpenSslDigest(std::span<const std::uint8_t> message) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha1(), nullptr), 1);
  return Text(std::span<const std::uint8_t>(digest, length));
}

// Every test runs on the portable block function and on the automatic choice,
// which is the processor's SHA instructions where it has them.
class Sha1 : public testing::TestWithParam<Sha1Engine> {};

INSTANTIATE_TEST_SUITE_P(Engines, Sha1, testing::Values(Sha1Engine::kPortable, Sha1Engine::kAutomatic),
                         [](const testing::TestParamInfo<Sha1Engine>& engine) {
                           if (engine.param == Sha1Engine::kPortable) return std::string("Portable");
                           return std::string(Sha1HasShaInstructions() ? "ShaInstructions" : "AutomaticPortable");
                         });

TEST_P(Sha1, PublishedDigests) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"xyz", "66B27417D37E024C46526C2F6D358A754FC552F3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(GetParam(), BytesOf(c.message)), c.digest) << c.message.size() << " bytes";
  }
}

// Lengths around the padding boundaries: up to 55 bytes of the last block
// leave room for the length, 56 to 63 need one more block.
TEST_P(Sha1, EveryLengthAroundBlockBoundariesMatchesOpenSsl) {
  Bytes message(200);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Lengths 0 to 200 cross the 55/56 split at each of the first three blocks: 55/56, 119/120 and
  // 183/184.
  for (std::size_t length = 0; length <= message.size(); ++length) {
    const auto part = std::span<const std::uint8_t>(message).first(length);
    EXPECT_EQ(Digest(GetParam(), part), OpenSslDigest(part)) << length;
  }
}

TEST_P(Sha1, PiecesGiveTheSameDigestAndInputStaysUnchanged) {
  Bytes message(1000);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i ^ (i >> 3));
  const Bytes original = message;
  const std::string whole = Digest(GetParam(), message);
  // Piece sizes 1, 63, 64 and 65 leave the context's buffer partly filled, exactly full, or
  // overflowing by one byte between calls.
  for (std::size_t piece : {1, 63, 64, 65}) {
    EXPECT_EQ(Digest(GetParam(), message, {piece}), whole) << piece;
  }
  // Zero-length updates mixed into the stream must not change the digest.
  EXPECT_EQ(Digest(GetParam(), message, {0, 7, 0, 130}), whole);
  // Sha1Update only reads its input.
  EXPECT_EQ(message, original);
}

TEST_P(Sha1, RandomMessagesInRandomPiecesMatchOpenSsl) {
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    Bytes message(random() % 5000);
    for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> pieces(1 + random() % 8);
    for (auto& piece : pieces) piece = random() % 300;
    pieces.push_back(1);  // always progress
    EXPECT_EQ(Digest(GetParam(), message, pieces), OpenSslDigest(message)) << message.size();
  }
}

TEST_P(Sha1, ContextIsAllZeroAfterFinal) {
  Sha1Context context;
  Sha1Init(context, GetParam());
  const Bytes message = BytesOf("some bytes left in the buffer");
  Sha1Update(context, message);
  std::uint8_t digest[kSha1DigestBytes];
  Sha1Final(context, digest);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&context);
  // Viewing the context as raw bytes checks the leftover message bytes and any padding between
  // fields as well.
  EXPECT_TRUE(std::all_of(raw, raw + sizeof context, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
