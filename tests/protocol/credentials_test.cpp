// The credentials file: its record, its identity check, and a file that is
// never readable by others nor half-written.
#include "protocol/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/file_key.h"
#include "common/hex.h"

namespace {

namespace fs = std::filesystem;

// Decodes kFileKeyHex into the 24-byte key that the file is enciphered with.
std::array<unsigned char, 24> FileKey() {
  std::array<unsigned char, 24> key{};
  HexDecode(key, kFileKeyHex);
  return key;
}

// Each test gets its own directory, removed with its contents afterwards. here_ is the version and
// address the records are made for and matched against.
class CredentialsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs in different processes apart.
    directory_ = fs::temp_directory_path() / ("credentials-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    path_ = (directory_ / "MARLUNE.CFH").string();
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBytes(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

  fs::path directory_;
  std::string path_;
  const CredentialsIdentity here_{{'1', '0', '1', '0'}, "192.168.10.20"};
};

// The plain record: a 12-byte prefix ending in the version, then the address padded to 15 bytes,
// the user to 20, the password to 8, 16 zeros, and a NUL byte at 71.
TEST(CredentialsRecord, LayoutAndPath) {
  CredentialsRecord record = MakeCredentials({{'1', '0', '1', '0'}, "10.1.2.3"}, "000010001 OPER1", "SENHA12");
  std::string_view text(record.data(), record.size());
  EXPECT_EQ(text.substr(0, 12), "MARLUNE 1010");
  EXPECT_EQ(text.substr(12, 15), "10.1.2.3       ");
  EXPECT_EQ(text.substr(27, 20), "000010001 OPER1     ");
  EXPECT_EQ(text.substr(47, 8), "SENHA12 ");
  EXPECT_EQ(text.substr(55, 16), "0000000000000000");
  EXPECT_EQ(record[71], '\0');
  // For this path the credentials file sits beside the configuration file, with ".CFH" in place of
  // ".CFG".
  EXPECT_EQ(CredentialsPath("/opt/golm/MARLUNE.CFG"), "/opt/golm/MARLUNE.CFH");
}

TEST_F(CredentialsFile, WrittenEncipheredForTheOwnerOnly) {
  CredentialsRecord record = MakeCredentials(here_, "000010001 OPER1", "SENHA12");
  ASSERT_EQ(WriteCredentials(path_, FileKey(), record), kCredentialsOk);
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::string stored = Bytes();
  // The stored file is exactly kCredentialsSize bytes, and the password does not appear in it as
  // plain text.
  ASSERT_EQ(stored.size(), kCredentialsSize);
  EXPECT_EQ(stored.find("SENHA12"), std::string::npos);

  CredentialsRecord back{};
  ASSERT_EQ(ReadCredentials(path_, FileKey(), back), kCredentialsOk);
  EXPECT_EQ(back, record);
  EXPECT_TRUE(CredentialsMatch(back, here_));

  // Rewriting a file that others could read leaves it readable by its owner only.
  ::chmod(path_.c_str(), 0644);
  ASSERT_EQ(WriteCredentials(path_, FileKey(), record), kCredentialsOk);
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Only the credentials file remains in the directory, so the rewrite leaves no other file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1);
}

// A file cut short, one byte too long, or with one bit flipped reads as malformed. A file that
// does not exist is reported as missing instead.
TEST_F(CredentialsFile, RefusedRecords) {
  CredentialsRecord record = MakeCredentials(here_, "000010001 OPER1", "SENHA12");
  ASSERT_EQ(WriteCredentials(path_, FileKey(), record), kCredentialsOk);
  const std::string whole = Bytes();
  CredentialsRecord back{};

  WriteBytes(whole.substr(0, 64));
  EXPECT_EQ(ReadCredentials(path_, FileKey(), back), kCredentialsMalformed) << "truncated";
  WriteBytes(whole + "x");
  EXPECT_EQ(ReadCredentials(path_, FileKey(), back), kCredentialsMalformed) << "longer";
  std::string damaged = whole;
  // Flipping the low bit of the first byte keeps the size right, so this case shows that reading
  // checks the content as well.
  damaged[0] = static_cast<char>(damaged[0] ^ 1);
  WriteBytes(damaged);
  EXPECT_EQ(ReadCredentials(path_, FileKey(), back), kCredentialsMalformed) << "damaged";
  EXPECT_EQ(ReadCredentials(path_ + ".none", FileKey(), back), kCredentialsMissing);

  // The record matches only when both the address and the version are the same.
  EXPECT_FALSE(CredentialsMatch(record, {{'1', '0', '1', '0'}, "192.168.10.21"})) << "another machine";
  EXPECT_FALSE(CredentialsMatch(record, {{'1', '0', '2', '0'}, "192.168.10.20"})) << "another version";
}

// A write that cannot make its file, because the directory is missing or the path is itself a
// directory, returns kCredentialsNotWritten. The earlier file keeps its bytes.
TEST_F(CredentialsFile, FailedWriteKeepsTheOldFile) {
  CredentialsRecord record = MakeCredentials(here_, "000010001 OPER1", "SENHA12");
  ASSERT_EQ(WriteCredentials(path_, FileKey(), record), kCredentialsOk);
  const std::string before = Bytes();
  EXPECT_EQ(WriteCredentials((directory_ / "missing" / "MARLUNE.CFH").string(), FileKey(), record),
            kCredentialsNotWritten);
  fs::create_directory(directory_ / "MARLUNE.CFH.dir");
  EXPECT_EQ(WriteCredentials((directory_ / "MARLUNE.CFH.dir").string(), FileKey(), record), kCredentialsNotWritten);
  EXPECT_EQ(Bytes(), before);
}

}  // namespace
