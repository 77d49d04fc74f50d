// Archives whose central directory gives an entry a size its data do not
// have: extraction, test and expansion all fail, and no file appears, rather
// than a file of one size being reported with another.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/compression.h"
#include "common/zip_reader.h"
#include "common/zip_results.h"
#include "tests/common/zip_test_support.h"

namespace {

// Sets the uncompressed size of the first central directory entry.
std::string WithDirectorySize(std::string archive, std::uint32_t size) {
  const std::size_t central = archive.find("PK\x01\x02");
  EXPECT_NE(central, std::string::npos);
  for (int i = 0; i < 4; ++i) archive[central + 24 + i] = static_cast<char>(size >> (8 * i));
  return archive;
}

TEST(DamagedArchive, ADirectorySizeOtherThanTheDataFailsAndWritesNothing) {
  TempDirectory dir;
  const std::string content = TextBytes(5000);
  WriteFileBytes(dir.File("DADOS.TXT"), content);
  ASSERT_EQ(CompressFile(dir.File("DADOS.TXT"), dir.File("deflated.zip")), 0);
  const std::string deflated = ReadFileBytes(dir.File("deflated.zip"));
  const std::string stored = StoredZip({{"DADOS.TXT", content}});

  const struct {
    const char* name;
    std::string archive;
  } cases[] = {
      {"deflated, directory larger", WithDirectorySize(deflated, 196824)},
      {"deflated, directory smaller", WithDirectorySize(deflated, 4000)},
      {"stored, directory larger", WithDirectorySize(stored, 6000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = dir.File("damaged.zip");
    const std::string target = dir.File("out");
    std::filesystem::remove_all(target);
    WriteFileBytes(archive, c.archive);

    int reported = 0;
    UnzipCallbacks callbacks;
    callbacks.service = [&](std::string_view, std::uint64_t) { ++reported; };
    EXPECT_NE(UnzipFiles(archive, target, {}, {}, callbacks), kZipOk);
    UnzipOptions test;
    test.test = true;
    EXPECT_NE(UnzipFiles(archive, target, {}, test, callbacks), kZipOk);
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(std::filesystem::is_empty(target));

    EXPECT_NE(ExpandFile(archive, 0, dir.File("expanded")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("expanded")));
  }
}

}  // namespace
