/*
 * Tests CipherFile, which writes a buffer to a file or reads it back, either plain or enciphered
 * with a 24-byte key and an 8-byte chaining value. The enciphered output is checked byte for byte
 * against OpensslTdes in CBC mode. Each test gets its own empty directory from SetUp, and TearDown
 * deletes it. The tests cover padding, fixed records without padding, text mode's line ends,
 * appending, the permissions of new and replaced files, and the argument checks that leave the
 * file untouched.
 */
#include "common/cipher_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/hex.h"
#include "tests/common/openssl_tdes.h"

namespace {

namespace fs = std::filesystem;

class CipherFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The random seed and the test name make the directory name differ between tests and between
    // runs, so parallel or repeated runs do not share files.
    directory_ = fs::temp_directory_path() /
                 ("cipher_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes anything a crashed earlier run with the same seed left behind, so
    // file-count checks start from an empty directory.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    // The key is decoded once into key_, and both Key() and Chain() return views of that array, so
    // neither may outlive the fixture.
    HexDecode(key_, "C27A94E05B1D83F6A9E2074DB51C68F3D40E9B27A65C18E3");
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string PathOf(const char* name) const { return (directory_ / name).string(); }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void Put(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }

  std::span<const unsigned char> Key() const { return key_; }
  // The chaining value is the first 8 bytes of the key, one cipher block.
  std::span<const unsigned char> Chain() const { return std::span(key_).first(8); }

  fs::path directory_;
  std::array<unsigned char, 24> key_{};
};

std::vector<unsigned char> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(CipherFileTest, EnciphersWithPaddingAndReadsBack) {
  std::string path = PathOf("MARLUNE.CFC");
  std::string text = "Servidor=10.0.0.1";  // 17 bytes: padded to 24
  ASSERT_EQ(CipherFile(0, path, text, static_cast<int>(text.size()), Key(), Chain()), 24);
  // Each pad byte holds the pad count: 24 - 17 = 7 bytes of 0x07. The expected ciphertext is built
  // from this padded text, so the padding must match exactly.
  std::string padded = text + std::string(7, '\x07');
  EXPECT_EQ(AsBytes(Contents(path)), OpensslTdes(true, OpensslMode::kCbc, Key(), Chain(), AsBytes(padded)));

  std::array<char, 64> buffer{};
  // The buffer is larger than the file; the read returns 17 because deciphering strips the 7 pad
  // bytes.
  EXPECT_EQ(CipherFile(kCipherFileRead, path, buffer, 64, Key(), Chain()), 17);
  EXPECT_EQ(std::string(buffer.data(), 17), text);
}

TEST_F(CipherFileTest, FixedRecordWithoutPaddingIsOwnerOnly) {
  std::string path = PathOf("MARLUNE.CFH");
  std::string record(72, 'r');
  ASSERT_EQ(CipherFile(kCipherFileNoPadding, path, record, 72, Key(), Chain()), 72);
  EXPECT_EQ(fs::file_size(path), 72u);
  // A file that did not exist before is created readable and writable by its owner only.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Replacing keeps the permissions the file has.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_EQ(CipherFile(kCipherFileNoPadding, path, record, 72, Key(), Chain()), 72);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);  // no leftovers

  std::array<char, 72> buffer{};
  // Without padding, the read returns all 72 bytes, 9 whole blocks, and nothing is stripped.
  EXPECT_EQ(CipherFile(kCipherFileRead | kCipherFileNoPadding, path, buffer, 72, Key(), Chain()), 72);
  EXPECT_EQ(std::string(buffer.data(), 72), record);
}

TEST_F(CipherFileTest, TextReadCutsTrailingLineEnds) {
  std::string path = PathOf("lines.txt");
  Put(path, "linha\r\nfim\r\n\r\n");
  std::array<char, 32> buffer;
  buffer.fill('x');
  // No key or chain is passed, so the file is read as plain text. The three trailing CR LF bytes
  // pairs are cut, leaving 10 bytes. The buffer was filled with 'x', so building a string from
  // data() matches only if a NUL was written after the 10 bytes.
  EXPECT_EQ(CipherFile(kCipherFileRead | kCipherFileText, path, buffer, 32), 10);
  EXPECT_EQ(std::string(buffer.data()), "linha\r\nfim");

  // A file that fills the buffer gets no NUL past it.
  Put(path, "12345678");
  std::array<char, 8> exact{};
  // Eight bytes fill the 8-byte buffer exactly, and the result is still 8, not a refusal.
  EXPECT_EQ(CipherFile(kCipherFileRead | kCipherFileText, path, exact, 8), 8);
}

TEST_F(CipherFileTest, TextWriteAppendsLineEndAndAppendStartsFreshChain) {
  std::string path = PathOf("AERVOSK.NUM");
  std::string line = "12345678";
  // Text mode adds CR LF after the 8 bytes, so each call reports 10 and the two calls leave 20
  // bytes.
  ASSERT_EQ(CipherFile(kCipherFileText | kCipherFileAppend, path, line, 8), 10);
  ASSERT_EQ(CipherFile(kCipherFileText | kCipherFileAppend, path, line, 8), 10);
  EXPECT_EQ(Contents(path), "12345678\r\n12345678\r\n");

  std::string sealed = PathOf("sealed");
  // Eight bytes are already a whole block, so padding adds a full block of 8, giving 16 per call.
  ASSERT_EQ(CipherFile(kCipherFileAppend, sealed, line, 8, Key(), Chain()), 16);
  ASSERT_EQ(CipherFile(kCipherFileAppend, sealed, line, 8, Key(), Chain()), 16);
  std::string both = Contents(sealed);
  ASSERT_EQ(both.size(), 32u);
  EXPECT_EQ(both.substr(0, 16), both.substr(16));  // each append chains from the initial value again
}

TEST_F(CipherFileTest, Refusals) {
  std::string path = PathOf("file");
  Put(path, "conteudo");
  std::array<char, 16> buffer{};
  std::array<unsigned char, 16> short_key{};
  struct Case {
    const char* what;
    int flags;
    int length;
    std::span<const unsigned char> key;
    std::span<const unsigned char> chain;
    int result;
  } cases[] = {
      {"flags 14", 14, 8, {}, {}, kCipherFileBadArguments},
      {"negative flags", -1, 8, {}, {}, kCipherFileBadArguments},
      {"read of length 0", kCipherFileRead, 0, {}, {}, kCipherFileBadArguments},
      {"length beyond buffer", kCipherFileRead, 17, {}, {}, kCipherFileBadArguments},
      {"write beyond buffer", 0, 17, {}, {}, kCipherFileBadArguments},
      {"key without chaining value", kCipherFileRead, 8, Key(), {}, kCipherFileBadArguments},
      {"key of 16 bytes", 0, 8, short_key, Chain(), kCipherFileBadArguments},
  };
  // Every case targets the same existing file; the check after the loop shows that no refused call
  // changed its contents.
  for (const auto& c : cases)
    EXPECT_EQ(CipherFile(c.flags, path, buffer, c.length, c.key, c.chain), c.result) << c.what;
  EXPECT_EQ(Contents(path), "conteudo");

  // Reading a file that does not exist and writing into a directory that does not exist both fail
  // with kCipherFileNotOpened.
  EXPECT_EQ(CipherFile(kCipherFileRead, PathOf("missing"), buffer, 16), kCipherFileNotOpened);
  EXPECT_EQ(CipherFile(0, PathOf("no/such/dir/file"), buffer, 16), kCipherFileNotOpened);
}

}  // namespace
