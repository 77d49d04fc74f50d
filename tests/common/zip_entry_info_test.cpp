/*
 * Checks the two readers of a zip file's first entry, ReadZipEntryInfo and ReadZipEntryInfo64.
 * Both sort a path into a zip archive, another file, a file too short, or one that cannot be
 * opened. ReadZipEntryInfo also fills a 32-bit size. The name copy is bounded both by the buffer
 * and by the bytes actually in the file, and always ends in a NUL.
 */
#include "common/zip_entry_info.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/common/zip_test_support.h"

namespace {

TEST(ZipEntryInfo, TellsZipArchivesFromOtherFiles) {
  TempDirectory dir;
  std::string body(200, 'x');
  WriteFileBytes(dir.File("real.zip"), StoredZip({{"FIRST.TXT", body}, {"second.txt", "2"}}));
  WriteFileBytes(dir.File("text.txt"), std::string(200, 'P'));
  WriteFileBytes(dir.File("short.zip"), StoredZip({{"a", ""}}).substr(0, 111));
  struct Case {
    std::string path;
    int result;
  } cases[] = {
      {dir.File("real.zip"), kZipInfoIsZip},
      {dir.File("text.txt"), kZipInfoNotZip},
      {dir.File("short.zip"), kZipInfoTooShort},
      {dir.File("missing.zip"), kZipInfoNotOpened},
      {dir.path(), kZipInfoNotOpened},  // a directory is not an archive
  };
  // Both readers must give the same result for each path. ReadZipEntryInfo is called with no flags
  // here, so only the classification is compared.
  for (const auto& c : cases) {
    std::array<char, kZipInfoNameMax + 1> name{};
    std::uint32_t size = 7;
    EXPECT_EQ(ReadZipEntryInfo(c.path, 0, name, size), c.result) << c.path;
    EXPECT_EQ(ReadZipEntryInfo64(c.path, kZipInfoName, name), c.result) << c.path;
  }
}

TEST(ZipEntryInfo, ReadsTheFirstEntrysNameAndSizes) {
  TempDirectory dir;
  std::string archive = dir.File("a.zip");
  WriteFileBytes(archive, StoredZip({{"FIRST.TXT", std::string(300, 'x')}, {"second.txt", "2"}}));
  std::array<char, kZipInfoNameMax + 1> name{};
  std::uint32_t size = 0;
  // With the name and compressed-size flags, the size is 300: the stored entry is not compressed,
  // so compressed and original sizes agree.
  ASSERT_EQ(ReadZipEntryInfo(archive, kZipInfoName | kZipInfoCompressedSize, name, size), kZipInfoIsZip);
  EXPECT_STREQ(name.data(), "FIRST.TXT");
  EXPECT_EQ(size, 300u);
  // The buffer is cleared first, so the next STREQ proves that ReadZipEntryInfo64 wrote the name
  // itself.
  name = {};
  ASSERT_EQ(ReadZipEntryInfo64(archive, kZipInfoName, name), kZipInfoIsZip);
  EXPECT_STREQ(name.data(), "FIRST.TXT");
}

TEST(ZipEntryInfo, NameIsCutToWhatTheBufferAndTheFileHold) {
  TempDirectory dir;
  std::string long_name(400, 'n');
  std::string archive = dir.File("long.zip");
  WriteFileBytes(archive, StoredZip({{long_name, "data"}}));
  std::array<char, kZipInfoNameMax + 1> name{};
  ASSERT_EQ(ReadZipEntryInfo64(archive, kZipInfoName, name), kZipInfoIsZip);
  // The 400-byte name is cut to kZipInfoNameMax bytes, which leaves the array's last byte for the
  // NUL.
  EXPECT_EQ(std::string(name.data()), std::string(kZipInfoNameMax, 'n'));

  std::array<char, 5> small{};
  ASSERT_EQ(ReadZipEntryInfo64(archive, kZipInfoName, small), kZipInfoIsZip);
  // A five-byte buffer holds four name bytes and the NUL.
  EXPECT_STREQ(small.data(), "nnnn");

  // A header that claims a name longer than the file: only the bytes there.
  std::string cut = StoredZip({{long_name, "data"}}).substr(0, 150);
  WriteFileBytes(archive, cut);
  ASSERT_EQ(ReadZipEntryInfo64(archive, kZipInfoName, name), kZipInfoIsZip);
  // After the 30-byte local header only 120 of the 150 bytes remain, so the name holds those 120
  // bytes and no more.
  EXPECT_EQ(std::string(name.data()), std::string(120, 'n'));
}

}  // namespace
