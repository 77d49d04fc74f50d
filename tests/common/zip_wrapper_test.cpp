// Archives made by the wrapper, checked with Info-ZIP's unzip.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <string>

#include "common/my_zip.h"
#include "tests/common/zip_test_support.h"

namespace {

// Each test gets DIR with a 5000-byte text file, 3000 random bytes, one .doc file and a nested
// sub/d.txt; archive_ names an archive that does not yet exist.
class ZipWrapper : public ZipTest {
 protected:
  ZipWrapper() {
    a_ = TextBytes(5000);
    b_ = RandomBytes(3000, 7);
    Make("DIR/A.TXT", a_);
    Make("DIR/b.txt", b_);
    Make("DIR/c.doc", "doc");
    Make("DIR/sub/d.txt", "deeper");
    archive_ = dir_.File("out.zip");
  }

  // unzip -t passes and the archive holds exactly names (one a line).
  void ExpectArchive(const std::string& names) {
    // unzip -t must exit with 0, and the listed names, directory entries included, must match in
    // order.
    CommandRun test = RunCommand("unzip -t " + Quoted(archive_));
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_EQ(ZipNames(archive_), names);
  }
  // RunCommand also captures standard error, so any message from unzip would show up in the
  // returned contents.
  std::string Extracted(const std::string& name) { return RunCommand("unzip -p " + Quoted(archive_) + " " + Quoted(name)).output; }

  std::string a_, b_, archive_;
};

TEST_F(ZipWrapper, PatternDirectoryBecomesTheRootAndNamesLoseTheirPaths) {
  int last = -1;
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/*.TXT"), 0, &last), kZipDone);
  EXPECT_EQ(last, kZipOk);
  ExpectArchive("A.TXT\nb.txt\n");
  EXPECT_EQ(Extracted("A.TXT"), a_);
  EXPECT_EQ(Extracted("b.txt"), b_);
  std::uint64_t bytes = 0;
  EXPECT_EQ(GetTotals(report_, &bytes), 2);
  EXPECT_EQ(bytes, a_.size() + b_.size());
  // unzip -v labels normal deflation "Defl:N", and "Defl:X" marks level 9 below.
  EXPECT_NE(RunCommand("unzip -v " + Quoted(archive_)).output.find("Defl:N"), std::string::npos);  // level 6
}

// kZipStore wins over kZipLevel9. With kZipKeepPaths the patterns are relative to the given
// directory, and directory entries come ahead of their files. kZipRecurse adds sub/ and its files.
// Several patterns share the first one's root and keep the pattern order.
TEST_F(ZipWrapper, FlagsChoosePathsDirectoriesAndLevel) {
  struct Case {
    const char* what;
    std::string directory, specification;
    unsigned flags;
    std::string names;
    const char* method;  // as unzip -v shows the first entry's
  } cases[] = {
      {"store", "", dir_.File("DIR/A.TXT"), kZipStore | kZipLevel9, "A.TXT\n", "Stored"},
      {"level 9", "", dir_.File("DIR/A.TXT"), kZipLevel9, "A.TXT\n", "Defl:X"},
      {"keep paths", dir_.path(), "DIR/sub/*.txt;DIR/*.doc", kZipKeepPaths, "DIR/\nDIR/sub/\nDIR/sub/d.txt\nDIR/c.doc\n", ""},
      {"recurse", "", dir_.File("DIR/*.txt"), kZipRecurse, "A.TXT\nb.txt\nsub/\nsub/d.txt\n", ""},
      {"several patterns", "", dir_.File("DIR/*.doc;*.TXT"), 0, "c.doc\nA.TXT\nb.txt\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the archive makes each case's names come from its own run only.
    std::filesystem::remove(archive_);
    ASSERT_EQ(Run(kZipDirectionZip, archive_, c.directory, c.specification, c.flags), kZipDone);
    ExpectArchive(c.names);
    // An empty method skips the check of the method.
    if (*c.method) {
      EXPECT_NE(RunCommand("unzip -v " + Quoted(archive_)).output.find(c.method), std::string::npos);
    }
  }
  // archive_ now holds the last case's entries, which still include A.TXT.
  EXPECT_EQ(Extracted("A.TXT"), a_);
}

// kZipMove deletes only the sources that were archived, so c.doc stays.
TEST_F(ZipWrapper, MoveDeletesTheSourcesOnlyOnceTheArchiveIsWritten) {
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/*.txt"), kZipMove), kZipDone);
  ExpectArchive("A.TXT\nb.txt\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("DIR/A.TXT")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("DIR/c.doc")));

  // A failed write (the archive is not a zip archive) keeps the sources.
  std::string bad = Make("bad.zip", "not an archive at all");
  int last = 0;
  // The archive can't be read as a zip, so the run fails before anything is deleted, and the
  // archive's bytes stay unchanged.
  EXPECT_EQ(Run(kZipDirectionZip, bad, "", dir_.File("DIR/*.doc"), kZipMove, &last), kZipFailed);
  EXPECT_EQ(last, kZipFailedNotZip);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("DIR/c.doc")));
  EXPECT_EQ(ReadFileBytes(bad), "not an archive at all");
}

TEST_F(ZipWrapper, UpdateAddsOnlyNewerFiles) {
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/*.txt"), 0), kZipDone);
  int last = 0;
  // Nothing is newer than its entry, so the update reports kZipNothing with kZipNothingToDo as the
  // detail.
  EXPECT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/*.txt"), kZipUpdate, &last), kZipNothing);
  EXPECT_EQ(last, kZipNothingToDo);

  std::string newer = "changed";
  Make("DIR/b.txt", newer);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.File("DIR/b.txt").c_str(), &st), 0);
  // Moving the time 10 seconds ahead makes b.txt surely newer than its entry, even with coarse
  // timestamps.
  const struct utimbuf later = {st.st_atime, st.st_mtime + 10};
  ASSERT_EQ(::utime(dir_.File("DIR/b.txt").c_str(), &later), 0);
  Make("DIR/new.txt", "new");
  std::int64_t before = GetTotals(report_);
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/*.txt"), kZipUpdate), kZipDone);
  // Only the changed b.txt and the new new.txt are counted; the unchanged A.TXT adds nothing.
  EXPECT_EQ(GetTotals(report_) - before, 2);
  // The replaced entry keeps its place, and the new one is appended.
  ExpectArchive("A.TXT\nb.txt\nnew.txt\n");
  EXPECT_EQ(Extracted("b.txt"), newer);
}

TEST_F(ZipWrapper, DeleteRemovesTheMatchingEntries) {
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/*.*"), 0), kZipDone);
  // Deletion patterns also ignore case, so "B.TXT" removes b.txt.
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", "B.TXT;*.doc", kZipDeleteEntries), kZipDone);
  ExpectArchive("A.TXT\n");
  int last = 0;
  // A pattern matching no entry gives kZipNothing, and the archive stays as it was.
  EXPECT_EQ(Run(kZipDirectionZip, archive_, "", "zz.txt", kZipDeleteEntries, &last), kZipNothing);
  EXPECT_EQ(last, kZipNothingToDo);
}

// The Info-ZIP archive is replaced because no totals were counted yet. After the first run counts
// one entry, the same flag only adds to the archive.
TEST_F(ZipWrapper, NewArchiveReplacesAnOldOneOnlyBeforeAnythingWasCounted) {
  Make("old.txt", "old");
  ASSERT_EQ(RunCommand("cd " + Quoted(dir_.path()) + " && zip -q out.zip old.txt").status, 0);
  ASSERT_EQ(GetTotals(report_), 0);
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/A.TXT"), kZipNewArchive), kZipDone);
  ExpectArchive("A.TXT\n");
  // Within the same run the next operations add to the archive.
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/c.doc"), kZipNewArchive), kZipDone);
  ExpectArchive("A.TXT\nc.doc\n");
}

// The second run's "*.*" also finds self.zip inside DIR, but it is skipped. c.doc is not stored
// twice, and the other files are appended after it.
TEST_F(ZipWrapper, TheArchiveNeverHoldsItself) {
  ASSERT_EQ(Run(kZipDirectionZip, dir_.File("DIR/self.zip"), "", dir_.File("DIR/*.doc"), 0), kZipDone);
  ASSERT_EQ(Run(kZipDirectionZip, dir_.File("DIR/self.zip"), "", dir_.File("DIR/*.*"), 0), kZipDone);
  archive_ = dir_.File("DIR/self.zip");
  ExpectArchive("c.doc\nA.TXT\nb.txt\n");
}

TEST_F(ZipWrapper, BadArgumentsAndArchives) {
  std::string too_many;
  // Twenty-one distinct patterns, with the trailing ";" removed.
  for (int i = 0; i < 21; ++i) too_many += "*.t" + std::to_string(i) + ";";
  too_many.pop_back();
  // A directory with an archive's name can't be opened, which gives kZipFailedOpen.
  std::filesystem::create_directory(dir_.File("folder.zip"));
  struct Case {
    const char* what;
    std::string archive, specification;
    int result, last;
  } cases[] = {
      {"no archive", "", dir_.File("DIR/*.txt"), kZipFailed, kZipBadArguments},
      {"21 patterns", archive_, too_many, kZipFailed, kZipBadArguments},
      {"pattern of one character", archive_, "a", kZipFailed, kZipBadArguments},
      {"archive is a directory", dir_.File("folder.zip"), dir_.File("DIR/*.txt"), kZipFailed, kZipFailedOpen},
      {"nothing matches", archive_, dir_.File("DIR/*.xyz"), kZipNothing, kZipNothingToDo},
      {"directory missing", archive_, dir_.File("nowhere/*.*"), kZipNothing, kZipNothingToDo},
  };
  for (const auto& c : cases) {
    int last = 0;
    EXPECT_EQ(Run(kZipDirectionZip, c.archive, "", c.specification, 0, &last), c.result) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
  // Neither a failed run nor one with nothing to add leaves an archive behind.
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

TEST_F(ZipWrapper, StructureCheckRefusesAnInconsistentArchive) {
  // The local header names the entry differently from the central directory.
  std::string bytes = StoredZip({{"first.txt", "1"}});
  // The local header's fixed part is 30 bytes long, so this turns the name's first letter
  // upper-case there only, and "first.txt" differs from "First.txt" by case alone.
  bytes[30] = 'F';
  std::string archive = Make("odd.zip", bytes);
  int last = 0;
  EXPECT_EQ(Run(kZipDirectionZip, archive, "", dir_.File("DIR/c.doc"), kZipCheckStructure, &last), kZipFailed);
  EXPECT_EQ(last, kZipFailedInconsistent);
  // The archive is refused before any write and stays byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(archive), bytes);
}

TEST_F(ZipWrapper, VerboseLetsTheArchiveCodesMessagesThrough) {
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/c.doc"), 0), kZipDone);
  // Console() returns everything since the fixture began, so the quiet first run must leave it
  // empty.
  EXPECT_EQ(Console(), "");
  ASSERT_EQ(Run(kZipDirectionZip, archive_, "", dir_.File("DIR/A.TXT"), kZipVerbose), kZipDone);
  EXPECT_EQ(Console(), "adding: A.TXT\n");
}

}  // namespace
