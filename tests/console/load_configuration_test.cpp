/*
 * Tests LoadConfiguration in its three modes: kLoadPlain reads the plain MARLUNE.CFG and writes an
 * enciphered MARLUNE.CFC beside it, kLoadEnciphered reads that copy, and kLoadReceived takes text
 * already placed in the work buffer. The fixture makes a per-process temporary directory, points
 * the RunState's file paths into it, sizes the work buffer and decodes the file key. Every call to
 * LoadConfiguration needs that setup first. Helpers write plain or enciphered files and read the
 * enciphered copy back raw. The refusal cases check that a failed load leaves the earlier
 * configuration text as it was.
 */
#include "console/load_configuration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/cipher_file.h"
#include "common/file_key.h"
#include "common/hex.h"

namespace {

// A file that cannot be opened gives an empty string, since the failed stream yields an empty
// iterator range.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LoadConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid suffix keeps test processes running at once out of each other's files; TearDown
    // removes the whole directory.
    directory_ = std::filesystem::temp_directory_path() / ("load_configuration_" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    state_.files.configuration = (directory_ / "MARLUNE.CFG").string();
    state_.files.settings = (directory_ / "MARLUNE.INI").string();
    // kLoadReceived reads its text from this buffer, so it must be sized before any load.
    state_.work_buffer.assign(kWorkBufferSize, 0);
    HexDecode(state_.file_key, kFileKeyHex);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  void WritePlain(const std::string& text) { std::ofstream(directory_ / "MARLUNE.CFG", std::ios::binary) << text; }
  // Writes with mode 0, the 24-byte key and its first 8 bytes, the same arguments used later to
  // read the copy; a failing ASSERT only returns from this helper.
  void WriteEnciphered(std::string text, const unsigned char* key) {
    std::span<const unsigned char> k(key, 24);
    ASSERT_GT(CipherFile(0, (directory_ / "MARLUNE.CFC").string(), text, static_cast<int>(text.size()), k, k.first(8)),
              0);
  }
  std::string Enciphered() { return ReadAll(directory_ / "MARLUNE.CFC"); }

  std::filesystem::path directory_;
  RunState state_;
};

// 45 bytes: 8 for the section line, 15 for Vercfg and 22 for ServDNS.
const std::string kText = "[Main]\r\nVercfg=3.1.07\r\nServDNS=golm.exemplo\r\n";

}  // namespace

TEST(EncipheredConfigurationPath, ReplacesTheLastCharacter) {
  // Only the final G becomes C; the directory and the rest of the name are kept.
  EXPECT_EQ(EncipheredConfigurationPath("/opt/golm/MARLUNE.CFG"), "/opt/golm/MARLUNE.CFC");
}

TEST_F(LoadConfigurationTest, PlainFileWritesTheEncipheredCopyThatANormalStartReads) {
  WritePlain(kText);
  ASSERT_TRUE(LoadConfiguration(state_, kLoadPlain));
  EXPECT_EQ(state_.configuration.text, kText);
  EXPECT_EQ(state_.settings.configuration_version, "3.1.07");
  EXPECT_EQ(state_.settings.server_host, "golm.exemplo");
  EXPECT_EQ(Enciphered().size(), 48u);  // 45 bytes and their padding

  // With the plain file gone, the second load can only succeed from the enciphered copy, using a
  // fresh RunState that shares only the paths, buffer size and key.
  std::filesystem::remove(directory_ / "MARLUNE.CFG");
  RunState again;
  again.files = state_.files;
  again.work_buffer.assign(kWorkBufferSize, 0);
  again.file_key = state_.file_key;
  ASSERT_TRUE(LoadConfiguration(again, kLoadEnciphered));
  EXPECT_EQ(again.configuration.text, kText);
  EXPECT_EQ(again.settings.server_host, "golm.exemplo");
}

TEST_F(LoadConfigurationTest, RefusesWhatIsNotAUsableConfiguration) {
  // A key other than the file key, so the copy it writes cannot be read as a configuration.
  const unsigned char other_key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  struct Case {
    const char* name;
    int mode;
    std::function<void()> prepare;
  } cases[] = {
      {"no enciphered copy", kLoadEnciphered, [] {}},
      {"no plain file", kLoadPlain, [] {}},
      {"plain text of 10 bytes", kLoadPlain, [&] { WritePlain("[Main]\r\nX="); }},
      {"plain text over the work buffer", kLoadPlain, [&] { WritePlain(std::string(kConfigurationMaxLength + 1, 'x')); }},
      {"plain file is a directory", kLoadPlain, [&] { std::filesystem::create_directory(directory_ / "MARLUNE.CFG"); }},
      {"enciphered copy under another key", kLoadEnciphered, [&] { WriteEnciphered(kText, other_key); }},
      {"enciphered text of 10 bytes", kLoadEnciphered, [&] { WriteEnciphered("[Main]\r\nX=", state_.file_key.data()); }},
      {"enciphered copy cut short", kLoadEnciphered,
       [&] {
         // The 48-byte copy is cut to 44 bytes, so the enciphered data ends partway through.
         WriteEnciphered(kText, state_.file_key.data());
         std::filesystem::resize_file(directory_ / "MARLUNE.CFC", 44);
       }},
      {"enciphered copy cannot be written", kLoadPlain,
       [&] {
         WritePlain(kText);
         // A directory at the copy's path makes the write fail, so even a readable plain file
         // gives false.
         std::filesystem::create_directory(directory_ / "MARLUNE.CFC");
       }},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty directory, so nothing one case writes can make the next
    // succeed.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    c.prepare();
    // A sentinel that a refused load must leave untouched.
    state_.configuration.text = "previous";
    EXPECT_FALSE(LoadConfiguration(state_, c.mode)) << c.name;
    EXPECT_EQ(state_.configuration.text, "previous") << c.name;
  }
}

TEST_F(LoadConfigurationTest, ShortestTextIsElevenBytes) {
  // Eleven bytes are accepted where the ten-byte cases above are refused; with no Vercfg line the
  // version becomes "0".
  WritePlain("[Main]\r\nX=1");
  EXPECT_TRUE(LoadConfiguration(state_, kLoadPlain));
  EXPECT_EQ(state_.settings.configuration_version, "0");  // no Vercfg
}

TEST_F(LoadConfigurationTest, ReceivedTextReplacesTheCopyButNotTheSettings) {
  WritePlain(kText);
  ASSERT_TRUE(LoadConfiguration(state_, kLoadPlain));

  const std::string received = "[Main]\r\nVercfg=3.2.00\r\nServDNS=novo.exemplo\r\n";
  // The received text must already be in the work buffer, and its length is passed as the third
  // argument.
  std::copy(received.begin(), received.end(), state_.work_buffer.begin());
  ASSERT_TRUE(LoadConfiguration(state_, kLoadReceived, received.size()));
  EXPECT_EQ(state_.configuration.text, received);
  EXPECT_EQ(state_.settings.configuration_version, "3.2.00");
  // The host still comes from the plain load, while the version has moved to 3.2.00.
  EXPECT_EQ(state_.settings.server_host, "golm.exemplo");

  std::string copy = Enciphered();
  std::span<const unsigned char> key(state_.file_key);
  // Deciphering returns the 45-byte text length; the buffer also holds the padding, so only that
  // prefix is compared.
  ASSERT_EQ(CipherFile(kCipherFileRead, (directory_ / "MARLUNE.CFC").string(), copy, static_cast<int>(copy.size()), key,
                       key.first(8)),
            static_cast<int>(received.size()));
  EXPECT_EQ(copy.substr(0, received.size()), received);

  // Lengths of 10 and of one byte beyond the work buffer are refused without changing the loaded
  // text.
  EXPECT_FALSE(LoadConfiguration(state_, kLoadReceived, 10));
  EXPECT_FALSE(LoadConfiguration(state_, kLoadReceived, kWorkBufferSize + 1));
  EXPECT_EQ(state_.configuration.text, received);
}
