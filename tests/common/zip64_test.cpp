// Archives beyond the classic zip limits: more than 65535 entries, and
// (with VELTRANE_LARGE_TESTS set, as it needs some GiB of disk and a minute)
// more than 4 GiB.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/my_zip.h"
#include "tests/common/zip_test_support.h"

namespace {

// 70000 one-byte files go past the 65535 entries that the classic end-of-central-directory record
// can count.
TEST_F(ZipTest, MoreThan65535Entries) {
  constexpr int kEntries = 70000;
  std::filesystem::create_directory(dir_.File("many"));
  for (int i = 0; i < kEntries; ++i) {
    int fd = ::open(dir_.File("many/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "z", 1), 1);
    ::close(fd);
  }
  std::string archive = dir_.File("many.zip");
  ASSERT_EQ(Run(kZipDirectionZip, archive, "", dir_.File("many/*"), kZipStore), kZipDone);
  // The external unzip must accept the archive, and the listing must show every entry once.
  CommandRun test = RunCommand("unzip -tq " + Quoted(archive));
  EXPECT_EQ(test.status, 0) << test.output;
  std::string names = ZipNames(archive);
  EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), kEntries);

  // report_ totals add up across runs, so only the difference made by this test run is compared.
  std::int64_t before = GetTotals(report_);
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, "", "", kUnzipTest), kZipDone);
  EXPECT_EQ(GetTotals(report_) - before, kEntries);
}

TEST_F(ZipTest, MoreThan4GiB) {
  if (std::getenv("VELTRANE_LARGE_TESTS") == nullptr) GTEST_SKIP() << "set VELTRANE_LARGE_TESTS to run";
  // 4 GiB plus 4096 bytes is past what a 32-bit size or offset field holds.
  constexpr off_t kSize = (off_t{4} << 30) + 4096;
  std::string source = dir_.File("big.bin");
  int fd = ::open(source.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kSize), 0);  // sparse: costs no disk
  // A known tail is written at the last three bytes, so the final bytes are real data rather than
  // a hole.
  ASSERT_EQ(::pwrite(fd, "end", 3, kSize - 3), 3);
  ::close(fd);
  Make("small.txt", "after the big one");
  std::string archive = dir_.File("big.zip");
  // The two names are taken relative to the directory passed third, and ";" separates them.
  ASSERT_EQ(Run(kZipDirectionZip, archive, dir_.path(), "big.bin;small.txt", kZipStore), kZipDone);
  EXPECT_GT(std::filesystem::file_size(archive), std::uintmax_t{4} << 30);
  CommandRun test = RunCommand("unzip -tq " + Quoted(archive));
  EXPECT_EQ(test.status, 0) << test.output;
  std::uint64_t bytes_before = 0, bytes_after = 0;
  GetTotals(report_, &bytes_before);
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, "", "", kUnzipTest), kZipDone);
  GetTotals(report_, &bytes_after);
  // The bytes tested are both entries' sizes: the big file plus the 17 bytes of "after the big
  // one".
  EXPECT_EQ(bytes_after - bytes_before, static_cast<std::uint64_t>(kSize) + 17);
  // Only small.txt is extracted. Its entry lies after more than 4 GiB of stored data, so reaching
  // it needs 64-bit offsets.
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "small.txt", 0), kZipDone);
  EXPECT_EQ(ReadFileBytes(dir_.File("out/small.txt")), "after the big one");
}

}  // namespace
