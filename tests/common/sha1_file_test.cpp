/*
 * Checks Sha1FileText, which reads a file through a caller-supplied buffer and writes its SHA-1 as
 * kSha1TextDigits hexadecimal characters. Results are compared with OpenSSL for file sizes below,
 * at and across multiples of the buffer. Each failure code must leave the text unchanged. The
 * fixture gives each test an empty directory named after the process id and removes it afterwards.
 */
#include "common/sha1_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/hex.h"

namespace {

class Sha1File : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    directory_ = std::filesystem::temp_directory_path() / ("sha1_file_test." + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string Write(const std::string& name, const std::vector<std::uint8_t>& content) {
    const std::string path = (directory_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    return path;
  }

  std::filesystem::path directory_;
};

std::string OpenSslText(const std::vector<std::uint8_t>& content) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha1(), nullptr);
  std::string text(2 * length, '?');
  HexEncode(text, std::span<const std::uint8_t>(digest, length));
  return text;
}

// Sizes below, at and across multiples of the buffer.
TEST_F(Sha1File, DigestTextOfFilesOfManySizes) {
  std::vector<std::uint8_t> buffer(4096);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{3 * 4096 + 17}}) {
    std::vector<std::uint8_t> content(size);
    // The added i >> 8 keeps the byte pattern from repeating every 256 bytes.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
    const std::string path = Write(std::to_string(size), content);
    std::array<char, kSha1TextDigits> text{};
    ASSERT_EQ(Sha1FileText(path, buffer, text), kSha1FileDone) << size;
    EXPECT_EQ(std::string(text.data(), text.size()), OpenSslText(content)) << size;
  }
}

TEST_F(Sha1File, FailuresLeaveTheTextAlone) {
  std::vector<std::uint8_t> buffer(64);
  std::array<char, kSha1TextDigits> text;
  text.fill('-');
  EXPECT_EQ(Sha1FileText((directory_ / "missing").string(), buffer, text), kSha1FileCannotOpen);
  // A directory path fails when reading rather than when opening, and an empty buffer fails as a
  // read even for a readable file.
  EXPECT_EQ(Sha1FileText(directory_.string(), buffer, text), kSha1FileReadFailed);
  EXPECT_EQ(Sha1FileText(Write("some", {1, 2, 3}), {}, text), kSha1FileReadFailed);
  EXPECT_EQ(std::string(text.data(), text.size()), std::string(kSha1TextDigits, '-'));
}

}  // namespace
