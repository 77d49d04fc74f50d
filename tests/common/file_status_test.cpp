/*
 * Tests GetFileStatus and GetFileStatus64, which report whether a path exists and, through
 * optional out pointers, its kind, size and modification time, both as text and as seconds. One
 * flag creates a single missing parent directory, and another reports an empty file as missing. On
 * failure the kind output holds the errno value. Each test works in a fresh directory made by
 * mkdtemp and removed afterwards.
 */
#include "common/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class FileStatus : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "file_status_XXXXXX";
    // mkdtemp replaces the X's in place, which is why pattern is copied into dir_ only after the
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Make(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string dir_;
};

std::string Text(const FileTimeText& text) { return std::string(text.data(), text.size()); }

}  // namespace

TEST_F(FileStatus, CreatesOneMissingDirectoryLevel) {
  const std::string path = dir_ + "/novo/arquivo.txt";
  int kind = -99;
  // Only the parent "novo" was missing, so it is created and kind is 0. The file itself is not
  // made.
  EXPECT_EQ(GetFileStatus(path, kFileCreateDirectory, &kind), kPathDirectoryCreated);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(GetFileStatus(dir_ + "/novo", 0, &kind), kPathExists);
  EXPECT_EQ(kind, kKindDirectory);
  // With the directory now present, the same call finds only the file missing and gives ENOENT.
  EXPECT_EQ(GetFileStatus(path, kFileCreateDirectory, &kind), kPathMissing);
  EXPECT_EQ(kind, ENOENT);

  // Two levels are missing, so nothing is created, as the next check confirms.
  EXPECT_EQ(GetFileStatus(dir_ + "/a/b/c.txt", kFileCreateDirectory, &kind), kPathDirectoryMissing);
  EXPECT_EQ(kind, ENOENT);
  EXPECT_EQ(GetFileStatus(dir_ + "/a", 0, &kind), kPathMissing);  // nothing was made
  EXPECT_EQ(GetFileStatus(dir_ + "/x/y.txt", 0, &kind), kPathDirectoryMissing);
  // A trailing slash names the directory itself, which is created.
  EXPECT_EQ(GetFileStatus(dir_ + "/tmp/", kFileCreateDirectory, &kind), kPathDirectoryCreated);
}

TEST_F(FileStatus, FillsKindSizeAndTime) {
  const std::string path = Make("dados.txt", "12345");
  const timeval times[2] = {{1614834367, 0}, {1614834367, 0}};  // 2021-03-04 05:06:07 UTC
  // Sets the modification time so the text and seconds outputs can be compared with fixed values.
  ASSERT_EQ(utimes(path.c_str(), times), 0);

  int kind = 0;
  std::int32_t size = 0;
  FileTimeText text{};
  std::time_t modified = 0;
  EXPECT_EQ(GetFileStatus(path, kFileUtcTime, &kind, &size, &text, &modified), kPathExists);
  EXPECT_EQ(kind, kKindFile);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(Text(text), "20210304050607");
  EXPECT_EQ(modified, 1614834367);

  EXPECT_EQ(GetFileStatus(dir_, 0, &kind), kPathExists);
  EXPECT_EQ(kind, kKindDirectory);
  // A path that runs through a regular file fails with ENOTDIR rather than being reported missing.
  EXPECT_EQ(GetFileStatus(path + "/x", 0, &kind), kPathError);
  EXPECT_EQ(kind, ENOTDIR);
}

TEST_F(FileStatus, FlagRules) {
  const std::string empty = Make("vazio.txt", "");
  int kind = -99;
  std::int64_t size = -1;
  // With the empty-is-missing flag, an empty file is reported with kPathEmptyOrBadFlags, yet kind
  // and size are still filled in.
  EXPECT_EQ(GetFileStatus64(empty, kFileEmptyIsMissing, &kind, &size), kPathEmptyOrBadFlags);
  EXPECT_EQ(kind, kKindFile);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(GetFileStatus64(empty, 0, &kind), kPathExists);
  // The flag applies to files only; a directory still exists.
  EXPECT_EQ(GetFileStatus64(dir_, kFileEmptyIsMissing, &kind), kPathExists);

  kind = -99;
  // The unknown flag value 16 is refused before kind is written, so it keeps -99.
  EXPECT_EQ(GetFileStatus64(empty, 16, &kind, &size), kPathEmptyOrBadFlags);
  EXPECT_EQ(kind, -99);
  // kFileNoKind refuses a call that asks for the kind; passing nullptr instead succeeds.
  EXPECT_EQ(GetFileStatus64(empty, kFileNoKind, &kind), kPathKindRefused);
  EXPECT_EQ(GetFileStatus64(empty, kFileNoKind, nullptr, &size), kPathExists);
}

TEST_F(FileStatus, SizeAbove2GiBNeedsTheWideForm) {
  const std::string path = Make("grande.bin", "");
  // 3 << 30 is 3221225472, above the 2147483647 a 32-bit size can hold. Truncating makes a sparse
  // file, so no disk space is used.
  ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);  // sparse: no space used
  int kind = 0;
  std::int32_t size32 = 0;
  std::int64_t size64 = 0;
  // The 32-bit form fails with EOVERFLOW only when a size is requested; without a size pointer the
  // same file is reported as existing.
  EXPECT_EQ(GetFileStatus(path, 0, &kind, &size32), kPathError);
  EXPECT_EQ(kind, EOVERFLOW);
  EXPECT_EQ(GetFileStatus(path, 0, &kind), kPathExists);
  EXPECT_EQ(GetFileStatus64(path, 0, &kind, &size64), kPathExists);
  EXPECT_EQ(size64, 3LL << 30);
}
