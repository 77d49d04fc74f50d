// Unpacking, testing and first-entry extraction by the wrapper, against
// archives made by Info-ZIP's zip and archives crafted by hand.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/my_zip.h"
#include "tests/common/zip_test_support.h"

namespace {

namespace fs = std::filesystem;

// Every file under root with its bytes, and every directory, by relative path.
std::string Tree(const std::string& root) {
  // Lines are sorted before they are joined, so the text does not depend on the iterator's order.
  // Directories end in "/" and files carry their content after a space, so two trees compare equal
  // only when names and bytes both match.
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    lines.push_back(entry.is_directory() ? relative + "/" : relative + " " + ReadFileBytes(entry.path().string()));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Builds on ZipTest for Make, Run, dir_ and report_. InfoZipArchive builds a tree under src and
// zips it with the external zip command.
class UnzipWrapper : public ZipTest {
 protected:
  // An archive made by Info-ZIP zip: deflated text, a stored .bin file,
  // files in subdirectories and an empty directory.
  std::string InfoZipArchive() {
    Make("src/top.txt", TextBytes(20000));
    Make("src/data.bin", RandomBytes(70000, 3));
    Make("src/sub/deeper/x.txt", TextBytes(300));
    Make("src/sub/empty.txt", "");
    fs::create_directories(dir_.File("src/emptydir"));
    // zip runs from inside src, so entry names are relative to it. -n .bin stores .bin files
    // uncompressed, which the next test checks through unzip -v.
    CommandRun zip = RunCommand("cd " + Quoted(dir_.File("src")) + " && zip -q -r -n .bin ../iz.zip .");
    EXPECT_EQ(zip.status, 0) << zip.output;
    return dir_.File("iz.zip");
  }
};

TEST_F(UnzipWrapper, InfoZipArchivesUnpackByteIdentical) {
  std::string archive = InfoZipArchive();
  // At least one Stored entry must be listed, so this run covers stored and deflated data alike.
  ASSERT_NE(RunCommand("unzip -v " + Quoted(archive)).output.find("Stored"), std::string::npos);
  int last = -1;
  // last receives the last per-entry result. The run as a whole reports kZipDone, and Tree
  // comparing equal shows that emptydir was recreated.
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "", kUnzipRecreateDirectories, &last), kZipDone);
  EXPECT_EQ(last, kZipOk);
  EXPECT_EQ(Tree(dir_.File("out")), Tree(dir_.File("src")));
  EXPECT_EQ(GetTotals(report_), 4);  // files only

  // Without recreating directories every file lands in the target itself.
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("flat"), "", 0), kZipDone);
  // Without kUnzipRecreateDirectories only the four files appear, with their paths dropped, and no
  // directory is created.
  EXPECT_EQ(Tree(dir_.File("flat")), "data.bin " + ReadFileBytes(dir_.File("src/data.bin")) + "\nempty.txt \ntop.txt " +
                                         ReadFileBytes(dir_.File("src/top.txt")) + "\nx.txt " +
                                         ReadFileBytes(dir_.File("src/sub/deeper/x.txt")) + "\n");
  struct stat extracted {}, source {};
  ASSERT_EQ(::stat(dir_.File("flat/top.txt").c_str(), &extracted), 0);
  ASSERT_EQ(::stat(dir_.File("src/top.txt").c_str(), &source), 0);
  // The extracted file takes the entry's modification time. The two-second tolerance covers the
  // DOS time format, which keeps seconds in steps of two.
  EXPECT_LE(std::abs(extracted.st_mtime - source.st_mtime), 2);
}

TEST_F(UnzipWrapper, PatternsSelectEntriesAndTheFirstPatternMayNameTheTarget) {
  std::string archive = InfoZipArchive();
  // The target is empty, so the directory part of the first pattern becomes the target. "*.TXT"
  // matches top.txt and x.txt, so matching ignores case, and "-X*empty*" leaves out empty.txt.
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, "", dir_.File("out") + "/*.TXT;-X*empty*", 0), kZipDone);
  EXPECT_EQ(Tree(dir_.File("out")), "top.txt " + ReadFileBytes(dir_.File("src/top.txt")) + "\nx.txt " +
                                        ReadFileBytes(dir_.File("src/sub/deeper/x.txt")) + "\n");
  int last = 0;
  // A pattern matching nothing gives kZipNothing rather than kZipFailed, and last is set to
  // kZipNothingFound.
  EXPECT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "*.xyz", 0, &last), kZipNothing);
  EXPECT_EQ(last, kZipNothingFound);
  // One include and eleven exclusions, twelve patterns in all, fail the whole run with
  // kZipBadArguments.
  std::string eleven = "*.*";
  for (int i = 0; i < 11; ++i) eleven += ";-X*.x" + std::to_string(i);
  EXPECT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), eleven, 0, &last), kZipFailed);
  EXPECT_EQ(last, kZipBadArguments);
}

TEST_F(UnzipWrapper, FirstEntryOnly) {
  // The first entry's name is taken as it stands, however short or odd.
  int run = 0;
  // The names include lowercase, two bytes, and ";" with "*", which pattern parsing would split.
  // With kUnzipFirstEntry only that first entry is written, under its own name, and B.TXT and a.c
  // are skipped.
  for (std::string first : {"A.TXT", "ab", "x;*.c"}) {
    SCOPED_TRACE(first);
    std::string archive = Make("first.zip", StoredZip({{first, "first"}, {"B.TXT", "second"}, {"a.c", "c"}}));
    // A new target for each name keeps files from earlier rounds out of the Tree comparison.
    std::string out = dir_.File("out-" + std::to_string(++run));
    fs::create_directory(out);
    ASSERT_EQ(Run(kZipDirectionUnzip, archive, out, "", kUnzipFirstEntry), kZipDone);
    EXPECT_EQ(Tree(out), first + " first\n");
  }
}

TEST_F(UnzipWrapper, TestChecksEveryEntryAndWritesNothing) {
  std::string archive = Make("t.zip", StoredZip({{"a.txt", "alpha"}, {"b.txt", "beta"}}));
  int last = -1;
  // kUnzipTest reads and counts both entries but never creates the target directory.
  EXPECT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("none"), "", kUnzipTest, &last), kZipDone);
  EXPECT_EQ(GetTotals(report_), 2);
  EXPECT_FALSE(fs::exists(dir_.File("none")));

  std::string bytes = ReadFileBytes(archive);
  // One changed byte in b.txt's stored data no longer matches its CRC. The test run then fails
  // with kZipFailedCrc.
  bytes[bytes.find("beta")] = 'B';
  WriteFileBytes(archive, bytes);
  EXPECT_EQ(Run(kZipDirectionUnzip, archive, "", "", kUnzipTest, &last), kZipFailed);
  EXPECT_EQ(last, kZipFailedCrc);
}

TEST_F(UnzipWrapper, BadArchivesAndTargets) {
  // Every broken archive comes from one valid stored archive. Its first 100 bytes count as too
  // short, while dropping the last 30 bytes fails later, as kZipFailedNotZip.
  std::string good = StoredZip({{"a.txt", std::string(200, 'a')}});
  Make("text.zip", std::string(500, 't'));
  Make("short.zip", good.substr(0, 100));
  Make("truncated.zip", good.substr(0, good.size() - 30));
  Make("good.zip", good);
  Make("file-not-folder", "x");
  // A directory named like an archive fails to open and is reported as kUnzipArchiveNotOpened, the
  // same as a missing file.
  fs::create_directory(dir_.File("folder.zip"));
  struct Case {
    const char* what;
    std::string archive, target;
    int last;
  } cases[] = {
      {"not a zip archive", dir_.File("text.zip"), dir_.File("out"), kUnzipNotZipArchive},
      {"missing archive", dir_.File("missing.zip"), dir_.File("out"), kUnzipArchiveNotOpened},
      {"archive too short", dir_.File("short.zip"), dir_.File("out"), kUnzipArchiveTooShort},
      {"archive is a directory", dir_.File("folder.zip"), dir_.File("out"), kUnzipArchiveNotOpened},
      {"truncated archive", dir_.File("truncated.zip"), dir_.File("out"), kZipFailedNotZip},
      {"target is a file", dir_.File("good.zip"), dir_.File("file-not-folder"), kZipFailedOpen},
  };
  // Each case fails the run with kZipFailed, and last tells the causes apart. out is never created
  // in any case, which is checked after the loop.
  for (const auto& c : cases) {
    int last = 0;
    EXPECT_EQ(Run(kZipDirectionUnzip, c.archive, c.target, "", 0, &last), kZipFailed) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir_.File("out")));
}

TEST_F(UnzipWrapper, EntryNamesNeverLeadOutsideTheTarget) {
  // The names try to climb out through "..", an absolute path, backslashes, and a bare "../"
  // directory entry.
  std::string archive = Make("evil.zip", StoredZip({{"../escaped.txt", "1"},
                                                    {"/abs-escaped.txt", "2"},
                                                    {"a/../../up.txt", "3"},
                                                    {"..\\..\\win.txt", "4"},
                                                    {"../", ""},
                                                    {"ok/../fine.txt", "5"}}));
  std::string out = dir_.File("deep/out");
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, out, "", kUnzipRecreateDirectories), kZipDone);
  // Leading "/" and ".." parts are dropped. "a/../../up.txt" and the backslash name end up as
  // their last name, and "ok/../fine.txt" gives fine.txt with no ok directory. "../" creates
  // nothing, and deep holds nothing beside out.
  EXPECT_EQ(Tree(dir_.File("deep")), "out/\nout/abs-escaped.txt 2\nout/escaped.txt 1\nout/fine.txt 5\nout/up.txt 3\n"
                                     "out/win.txt 4\n");
  EXPECT_FALSE(fs::exists("/abs-escaped.txt"));

  // Flat extraction gives the same five files, only in a different target.
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("deep/flat"), "", 0), kZipDone);
  EXPECT_EQ(Tree(dir_.File("deep/flat")), "abs-escaped.txt 2\nescaped.txt 1\nfine.txt 5\nup.txt 3\nwin.txt 4\n");
}

TEST_F(UnzipWrapper, ALinkPlantedInTheTargetCarriesNoEntryElsewhere) {
  std::string archive = Make("linked.zip", StoredZip({{"sub/planted.txt", "1"}, {"ok/fine.txt", "2"}}));
  fs::create_directories(dir_.File("elsewhere"));
  fs::create_directories(dir_.File("out"));
  // out/sub is made a link to elsewhere before the run. The entry sub/planted.txt would pass
  // through it.
  fs::create_directory_symlink(dir_.File("elsewhere"), dir_.File("out/sub"));
  int last = 0;
  // The entry under the link fails with kZipFailedOpen and the run fails. elsewhere stays empty,
  // while ok/fine.txt is still written.
  EXPECT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "", kUnzipRecreateDirectories, &last), kZipFailed);
  EXPECT_EQ(last, kZipFailedOpen);
  EXPECT_TRUE(fs::is_empty(dir_.File("elsewhere")));
  EXPECT_EQ(ReadFileBytes(dir_.File("out/ok/fine.txt")), "2");

  // The operator's own target may well be reached through a link.
  fs::create_directory_symlink(dir_.File("elsewhere"), dir_.File("via-link"));
  // A link inside the target path given to Run is followed: new and sub are created inside
  // elsewhere.
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("via-link/new"), "", kUnzipRecreateDirectories), kZipDone);
  EXPECT_EQ(ReadFileBytes(dir_.File("elsewhere/new/sub/planted.txt")), "1");
}

TEST_F(UnzipWrapper, AFailedEntryLeavesNoFileAndTheOthersGoOn) {
  std::string archive = Make("two.zip", StoredZip({{"x", "blocked"}, {"y.txt", "fine"}}));
  // An existing directory named x blocks the file entry x. That entry fails with kZipFailedExists,
  // x stays a directory, and y.txt is still extracted.
  fs::create_directories(dir_.File("out/x"));
  int last = 0;
  EXPECT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "", 0, &last), kZipFailed);
  EXPECT_EQ(last, kZipFailedExists);
  EXPECT_EQ(Tree(dir_.File("out")), "x/\ny.txt fine\n");
}

TEST_F(UnzipWrapper, FullDiskLeavesNoPartialFile) {
  // 1 << 20 random bytes, stored uncompressed, are far past the 64 KiB limit set below.
  std::string big = RandomBytes(1 << 20, 5);
  Make("big/big.bin", big);
  ASSERT_EQ(Run(kZipDirectionZip, dir_.File("big.zip"), "", dir_.File("big/big.bin"), kZipStore), kZipDone);
  fs::create_directory(dir_.File("out"));
  // The old file must survive the failed extraction unchanged, so it cannot be truncated or
  // overwritten in place before the write succeeds.
  Make("out/big.bin", "the old content");

  // A file-size limit stands in for a full disk: writes past it fail.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, writing past RLIMIT_FSIZE makes the write fail with an error instead of
  // ending the process. The limit and handler are restored before any assertion could return
  // early.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int last = 0;
  int result = Run(kZipDirectionUnzip, dir_.File("big.zip"), dir_.File("out"), "", 0, &last);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, kZipFailed);
  EXPECT_EQ(last, kZipFailedWrite);
  EXPECT_EQ(Tree(dir_.File("out")), "big.bin the old content\n");
}

TEST_F(UnzipWrapper, NewerOnlyKeepsFilesThatAreNotOlder) {
  std::string archive = Make("n.zip", StoredZip({{"old.txt", "from the archive"}, {"new.txt", "from the archive"}}));
  Make("out/old.txt", "on disk, older");
  Make("out/new.txt", "on disk, newer");
  // utime moves old.txt back to the epoch, while new.txt keeps the current time it got from Make.
  const struct utimbuf epoch = {0, 0};  // before the entries' 1980 date
  ASSERT_EQ(::utime(dir_.File("out/old.txt").c_str(), &epoch), 0);
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "", kUnzipNewerOnly), kZipDone);
  // With kUnzipNewerOnly only old.txt is replaced. new.txt is newer than its entry and keeps its
  // disk content.
  EXPECT_EQ(Tree(dir_.File("out")), "new.txt on disk, newer\nold.txt from the archive\n");
}

}  // namespace
