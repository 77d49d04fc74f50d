/*
 * Tests CompressFile and ExpandFile, which pack one file into a single-entry zip archive and
 * unpack one entry by index. Each result is checked with the external `unzip -t`, with the zip
 * test helpers, and by comparing the bytes after a round trip. The tests also cover archives that
 * already exist and must be replaced, and every failure path, which must return non-zero and leave
 * neither output nor temporary files behind.
 */
#include "common/compression.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/zip_entry_info.h"
#include "common/zip_results.h"
#include "tests/common/zip_test_support.h"

namespace {

TEST(Compression, RoundTripThroughASingleEntryArchive) {
  TempDirectory dir;
  // The three inputs are empty, 300000 bytes of text and 100000 random bytes. Each goes through
  // the same pack, verify and unpack steps in the same TempDirectory, so each pass overwrites the
  // previous files.
  for (const std::string& bytes : {std::string(), TextBytes(300000), RandomBytes(100000, 9)}) {
    SCOPED_TRACE(bytes.size());
    WriteFileBytes(dir.File("source.dat"), bytes);
    ASSERT_EQ(CompressFile(dir.File("source.dat"), dir.File("packed.zip")), 0);
    // `unzip -t` checks the archive with a tool outside this code. Its output is printed only when
    // the status is non-zero.
    CommandRun test = RunCommand("unzip -t " + Quoted(dir.File("packed.zip")));
    EXPECT_EQ(test.status, 0) << test.output;
    // The entry is named by the source's file name alone, with no directory part.
    EXPECT_EQ(ZipNames(dir.File("packed.zip")), "source.dat\n");
    std::uint32_t size = 0;
    std::array<char, kZipInfoNameMax + 1> name{};
    // The buffer is one byte longer than kZipInfoNameMax, leaving room for a terminating NUL.
    EXPECT_EQ(ReadZipEntryInfo(dir.File("packed.zip"), 0, name, size), kZipInfoIsZip);

    ASSERT_EQ(ExpandFile(dir.File("packed.zip"), 0, dir.File("expanded.dat")), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("expanded.dat")), bytes);
  }
}

TEST(Compression, AnExistingArchiveIsReplacedWhole) {
  TempDirectory dir;
  // The old archive holds a different entry. After compressing, only "fresh.txt" is listed, so the
  // archive was rewritten, not added to.
  WriteFileBytes(dir.File("packed.zip"), StoredZip({{"stale.txt", "stale"}}));
  WriteFileBytes(dir.File("fresh.txt"), "fresh");
  ASSERT_EQ(CompressFile(dir.File("fresh.txt"), dir.File("packed.zip")), 0);
  EXPECT_EQ(ZipNames(dir.File("packed.zip")), "fresh.txt\n");
  // A target that is not a zip at all is also simply replaced.
  WriteFileBytes(dir.File("junk.zip"), "not an archive");
  ASSERT_EQ(CompressFile(dir.File("fresh.txt"), dir.File("junk.zip")), 0);
  EXPECT_EQ(ZipNames(dir.File("junk.zip")), "fresh.txt\n");
}

TEST(Compression, FailuresAreNonZeroAndLeaveNoOutput) {
  TempDirectory dir;
  WriteFileBytes(dir.File("text.txt"), std::string(500, 't'));
  WriteFileBytes(dir.File("one.zip"), StoredZip({{"only.txt", "only"}}));
  std::string corrupt = StoredZip({{"c.txt", std::string(1000, 'c')}});
  // The altered byte makes the archive fail with kZipFailedCrc, as checked below, rather than fail
  // to open.
  corrupt[40] = 'X';
  WriteFileBytes(dir.File("corrupt.zip"), corrupt);
  std::filesystem::create_directory(dir.File("folder"));
  EXPECT_NE(CompressFile(dir.File("missing.txt"), dir.File("a.zip")), 0);
  EXPECT_NE(CompressFile(dir.File("folder"), dir.File("a.zip")), 0);
  EXPECT_NE(CompressFile(dir.File("text.txt"), dir.File("no/such/dir/a.zip")), 0);
  // None of the three failing compressions left a partial a.zip behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.zip")));

  struct Case {
    std::string archive;
    int entry;
  } cases[] = {
      {dir.File("missing.zip"), 0}, {dir.File("text.txt"), 0},   {dir.File("one.zip"), 1},
      {dir.File("one.zip"), -1},    {dir.File("corrupt.zip"), 0},
  };
  for (const auto& c : cases) {
    EXPECT_NE(ExpandFile(c.archive, c.entry, dir.File("out.txt")), 0) << c.archive << " " << c.entry;
    // Even the CRC failure, which has already written data out, must leave no out.txt.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.txt"))) << c.archive;
  }
  EXPECT_EQ(ExpandFile(dir.File("corrupt.zip"), 0, dir.File("out.txt")), kZipFailedCrc);
  // Any name still containing ".~uz" after the failures would be a temporary file left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".~uz"), std::string::npos) << entry.path();
}

}  // namespace
