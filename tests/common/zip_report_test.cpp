// What the operator sees of zip operations: entry and listing lines, the
// trace file, totals and the replace question.
#include "common/zip_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/my_zip.h"
#include "tests/common/zip_test_support.h"

namespace {

// The search restarts one past each hit, so overlapping hits count: "aa" occurs twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Standard input reads answers for the length of one test.
class StdinAnswers {
 public:
  // saved_ is taken before the pipe, so the destructor can restore standard input even when pipe
  // fails and nothing was redirected. The answers are written in full before anything reads them,
  // so they must fit in the pipe's buffer. Closing the write end means that a read past the
  // answers sees end of input.
  explicit StdinAnswers(const std::string& answers) : saved_(::dup(STDIN_FILENO)) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    EXPECT_EQ(::write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ::close(fds[1]);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
  }
  // Puts the real standard input back, so that later tests don't read the emptied pipe.
  ~StdinAnswers() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Gives the report tests the scratch directory, console file and report state of ZipTest.
class ZipReport : public ZipTest {};

// Each mode zips the same 1234-byte file once. The totals on report_ add up across runs, so after
// four runs they read 4 entries and 4 × 1234 = 4936 bytes. The size-and-name line pads the size to
// 15 digits.
TEST_F(ZipReport, EntryLinesByPrintMode) {
  std::string file = Make("src/report.txt", std::string(1234, 'r'));
  struct Case {
    int mode;
    std::string console;
  } cases[] = {
      {kZipLineNone, ""},
      {kZipLineNameAndSize, "Arquivo report.txt [1234 bytes].\n"},
      {kZipLineName, "report.txt\n"},
      {kZipLineSizeAndName, "000000000001234 report.txt\n"},
  };
  for (const auto& c : cases) {
    // A fresh console file lets each case compare only its own lines; console_.out must be moved
    // to it as well.
    std::fclose(console_file_);
    console_file_ = console_.out = std::tmpfile();
    SetTraceFile(report_, c.mode);
    ASSERT_EQ(Run(kZipDirectionZip, dir_.File("r.zip"), "", file, 0), kZipDone);
    EXPECT_EQ(Console(), c.console) << c.mode;
  }
  std::uint64_t bytes = 0;
  EXPECT_EQ(GetTotals(report_, &bytes), 4);
  EXPECT_EQ(bytes, 4u * 1234);
}

// With kZipToTraceFile the entry lines go to the named file, and nothing reaches the console.
TEST_F(ZipReport, TraceFileTakesTheLinesOrFallsBackToTheConsole) {
  std::string archive = Make("t.zip", StoredZip({{"one.txt", "1"}, {"two.txt", "22"}}));
  std::string trace = dir_.File("trace.txt");
  SetTraceFile(report_, kZipLineNameAndSize | kZipToTraceFile, trace);
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, "", "", kUnzipTest), kZipDone);
  EXPECT_EQ(ReadFileBytes(trace), "Arquivo one.txt [1 bytes].\nArquivo two.txt [2 bytes].\n");
  EXPECT_EQ(Console(), "");

  // The trace file's directory does not exist, so a failure line naming the first entry is
  // printed. The lines then fall back to the console, and kZipToTraceFile is dropped from
  // print_mode.
  SetTraceFile(report_, kZipLineName | kZipToTraceFile, dir_.File("missing/trace.txt"));
  ASSERT_EQ(Run(kZipDirectionUnzip, archive, "", "", kUnzipTest), kZipDone);
  EXPECT_EQ(Console(), "FALHOU ARQ: one.txt\ntwo.txt\n");
  EXPECT_EQ(report_.print_mode, kZipLineName);

  // Without a file name the trace file is reset to the default name.
  SetTraceFile(report_, kZipLineName);
  EXPECT_EQ(report_.trace_file, kZipDefaultTraceFile);
}

// Listing lines hold both sizes in 15 digits, the ratio right-aligned as a percent (negative when
// an entry grew), month-day-year, hour:minute, and then the mark character in front of the name.
// The size-and-name mode adds an empty line. Each of the five calls counts, so the totals reach 5.
TEST_F(ZipReport, ListingLines) {
  struct Case {
    int mode;
    ZipListingLine entry;
    std::string line;
  } cases[] = {
      {kZipLineNameAndSize, {1000, 400, 60, 3, 7, 24, 9, 5, ' ', "dir/a.txt"},
       "000000000001000  000000000000400  60%  03-07-24  09:05   dir/a.txt\n"},
      {kZipLineNameAndSize, {100000, 1, 100, 12, 31, 99, 23, 59, ' ', "z"},
       "000000000100000  000000000000001 100%  12-31-99  23:59   z\n"},
      {kZipLineNameAndSize, {100, 105, -5, 1, 1, 80, 0, 0, '*', "grew"},
       "000000000000100  000000000000105  -5%  01-01-80  00:00  *grew\n"},
      {kZipLineName, {100, 105, -5, 1, 1, 80, 0, 0, ' ', "grew"}, "grew\n"},
      {kZipLineSizeAndName, {1234, 10, 99, 1, 1, 80, 0, 0, ' ', "b"}, "000000000001234 b\n\n"},
  };
  for (const auto& c : cases) {
    std::fclose(console_file_);
    console_file_ = console_.out = std::tmpfile();
    SetTraceFile(report_, c.mode);
    ReportZipListing(report_, c.entry);
    EXPECT_EQ(Console(), c.line);
  }
  EXPECT_EQ(GetTotals(report_), 5);
}

// The directory entry "sub/" is listed and counted like a file, so the first listing gives 3.
TEST_F(ZipReport, ListingAnArchiveCountsItsEntries) {
  std::string archive = Make("l.zip", StoredZip({{"a.txt", "a"}, {"sub/", ""}, {"sub/b.txt", "bb"}}));
  std::string list = dir_.File("list.txt");
  SetTraceFile(report_, kZipLineName | kZipToTraceFile, list);
  std::int64_t code = 0;
  ASSERT_EQ(ZipOrUnzip(report_, kZipDirectionUnzip, archive, "", "", kUnzipList, &code), kZipDone);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadFileBytes(list), "a.txt\nsub/\nsub/b.txt\n");
  // The code is this call's own count, or the detailed result of a failure.
  ASSERT_EQ(ZipOrUnzip(report_, kZipDirectionUnzip, archive, "", "a.*", kUnzipList, &code), kZipDone);
  EXPECT_EQ(code, 1);
  // A missing archive fails, and code gets kUnzipArchiveNotOpened instead of a count. The totals
  // are 3 + 1 = 4, with nothing from the failed call.
  EXPECT_EQ(ZipOrUnzip(report_, kZipDirectionUnzip, dir_.File("none.zip"), "", "", kUnzipList, &code), kZipFailed);
  EXPECT_EQ(code, kUnzipArchiveNotOpened);
  EXPECT_EQ(GetTotals(report_), 4);
}

// Whatever the answer, the question comes before an existing file is overwritten. A "T" answer
// outlives the run, because report_ is shared by every CMyZip the fixture makes.
TEST_F(ZipReport, ReplaceQuestionAndTheRememberedT) {
  std::string archive = Make("r.zip", StoredZip({{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}));
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) Make(std::string("out/") + name, "old");
  {
    // "x" is refused and asked again, so the question appears twice, and "N" keeps the old
    // contents.
    StdinAnswers answers("x\nN\n");  // an answer outside S, N, T is asked again
    ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "a.txt", kUnzipAskReplace), kZipDone);
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("out/a.txt")), "old");
  EXPECT_EQ(Count(Console(), "Substitui o " + dir_.File("out/a.txt") + " [SNT]? "), 2u);
  {
    StdinAnswers nobody("");  // the end of the input keeps the file
    ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "a.txt", kUnzipAskReplace), kZipDone);
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("out/a.txt")), "old");
  {
    // A lower-case "t" for a.txt replaces it, and b.txt too without asking.
    StdinAnswers answers("t\n");
    ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "a.txt;b.txt", kUnzipAskReplace), kZipDone);
  }
  std::size_t asked = Count(Console(), "Substitui o");
  EXPECT_EQ(ReadFileBytes(dir_.File("out/b.txt")), "new b");
  {
    StdinAnswers nobody("");
    // No question is printed this time, so the empty input is never read, and c.txt is replaced.
    ASSERT_EQ(Run(kZipDirectionUnzip, archive, dir_.File("out"), "", kUnzipAskReplace), kZipDone);
  }
  EXPECT_EQ(Count(Console(), "Substitui o"), asked);  // T holds for the rest of the run
  EXPECT_EQ(ReadFileBytes(dir_.File("out/c.txt")), "new c");
  EXPECT_TRUE(report_.replace_all);
}

}  // namespace
