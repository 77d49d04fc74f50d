/*
 * Tests the settings-file reader and writer against real files in a temporary directory, mostly
 * through tables of cases. Each read case rewrites or removes one file. It then calls
 * ReadProfileString with a span cut to the case's buffer size, and checks the text, the returned
 * length and that the byte just past the span still holds its fill. Each write case starts from
 * given bytes, calls WriteProfileString, compares the whole file and reads the value back, so the
 * writer and reader are checked against each other. The other tests cover integer parsing, refused
 * inputs that must leave the file unchanged, symlinks and file modes.
 */
#include "platform/profile_file.h"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/platform/temp_directory.h"

namespace {

// One lookup: the file bytes to write first, the section and key asked for, how many bytes of the
// output the reader may use, and the text expected there ("dflt", the default, when nothing
// matches).
struct ReadCase {
  const char* name;
  const char* file;  // nullptr: no file
  const char* section;
  const char* key;
  std::size_t buffer_size;
  const char* expected;
};

// Matching ignores case and the blanks around names, and the first matching line wins. A section
// name that appears again later is searched too. A value is cut to buffer_size - 1 characters plus
// a terminator, e.g. "abcdef" in 4 bytes gives "abc", and in 1 byte only the terminator fits.
const ReadCase kReadCases[] = {
    {"case ignored", "[MAIN]\r\ndirtemp=C:/x\r\n", "Main", "DirTemp", 64, "C:/x"},
    {"first line wins", "[Main]\nA=1\nA=2\n", "Main", "A", 64, "1"},
    {"repeated section searched", "[Main]\nB=1\n[Other]\nA=9\n[main]\nA=2\n", "Main", "A", 64, "2"},
    {"blanks trimmed", "[ Main ]\n  Porta  =  1024  \n", "Main", "Porta", 64, "1024"},
    {"comment is no key", "[Main]\n;A=5\nA=6", "Main", "A", 64, "6"},
    {"value keeps its =", "[Main]\nK=a=b\n", "Main", "K", 64, "a=b"},
    {"empty value", "[Main]\nK=\n", "Main", "K", 64, ""},
    {"key is not a prefix", "[Main]\nPortaX=9\n", "Main", "Porta", 64, "dflt"},
    {"line before sections", "A=1\n[Main]\n", "Main", "A", 64, "dflt"},
    {"other section", "[Other]\nA=1\n", "Main", "A", 64, "dflt"},
    {"missing file", nullptr, "Main", "A", 64, "dflt"},
    {"value cut to buffer", "[Main]\nK=abcdef\n", "Main", "K", 4, "abc"},
    {"default cut to buffer", "[Main]\n", "Main", "K", 3, "df"},
    {"one-byte buffer", "[Main]\nK=abcdef\n", "Main", "K", 1, ""},
};

TEST(ProfileFile, ReadsAsTabled) {
  TempDirectory dir;
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("read.ini");
    // Removing first keeps a file left by an earlier case from being seen by the "missing file"
    // case.
    std::filesystem::remove(path);
    if (c.file != nullptr) WriteFileBytes(path, c.file);
    // The array is one byte longer than the largest span, so the byte just past every span exists
    // and can hold the '#' fill.
    std::array<char, 65> buffer;  // one byte more than the largest case, to see overruns
    buffer.fill('#');
    std::size_t length = ReadProfileString(path, c.section, c.key, "dflt", std::span(buffer).first(c.buffer_size));
    // Every case has a buffer_size of at least 1, so a terminator is expected inside the span and
    // the buffer can be read as a C string.
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    // The returned length counts the characters written without the terminator, e.g. 3 for "abc"
    // and 2 for the default cut to "df".
    EXPECT_EQ(length, std::string(c.expected).size());
    EXPECT_EQ(buffer[c.buffer_size], '#');  // nothing written past the buffer
  }
}

// With a zero-size span the reader returns 0 and writes nothing, not even a terminator, even
// though it falls back to the default.
TEST(ProfileFile, EmptyBufferIsLeftAlone) {
  char canary = '#';
  EXPECT_EQ(ReadProfileString("/nonexistent/x.ini", "Main", "K", "dflt", std::span(&canary, 0)), 0u);
  EXPECT_EQ(canary, '#');
}

// Leading digits are taken with an optional sign ("12abc" gives 12, "abc" gives 0). An empty value
// or an absent key gives the default 77. Numbers out of range are clamped to INT_MAX or INT_MIN.
TEST(ProfileFile, ReadsIntegersAsTabled) {
  struct Case {
    const char* line;  // nullptr: key absent
    int expected;
  };
  const Case cases[] = {{"K=608", 608},   {"K=12abc", 12}, {"K=abc", 0},          {"K=-5", -5},
                        {"K=+7", 7},      {"K=", 77},      {"K=99999999999", INT_MAX}, {"K=-99999999999", INT_MIN},
                        {nullptr, 77}};
  TempDirectory dir;
  std::string path = dir.File("int.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line == nullptr ? "absent" : c.line);
    // The absent case writes an unrelated key so that the section itself still exists.
    WriteFileBytes(path, std::string("[Main]\n") + (c.line ? c.line : "Other=1"));
    // The section and key are lower case here while the file has "Main" and "K", so integer lookup
    // ignores case too.
    EXPECT_EQ(ReadProfileInt(path, "main", "k", 77), c.expected);
  }
}

// One rewrite: the file bytes before the call, the key and value written, and the exact bytes
// expected after it.
struct WriteCase {
  const char* name;
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

// A rewrite keeps every other line byte for byte, comments and CRLF endings included. Only the
// first matching line is replaced, keeping the file's spelling of the key but dropping its blanks.
// A new key goes after the last nonblank line of its section, with that file's line ending. A new
// section is appended after the unterminated last line has been ended. A new file gets CRLF
// endings.
const WriteCase kWriteCases[] = {
    {"new file", nullptr, "Main", "Buffer", "8192", "[Main]\r\nBuffer=8192\r\n"},
    {"line replaced, others kept", "; settings\n[Main]\nA=1\n  buffer = 1\nZ=2\n", "Main", "Buffer", "608",
     "; settings\n[Main]\nA=1\nbuffer=608\nZ=2\n"},
    {"only the first line replaced", "[Main]\nA=1\nA=2\n", "Main", "A", "3", "[Main]\nA=3\nA=2\n"},
    {"key added at the end of its section", "[Main]\r\nA=1\r\n\r\n[Other]\r\nX=1\r\n", "Main", "B", "2",
     "[Main]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\nX=1\r\n"},
    {"key added to an empty section", "[Main]\n", "Main", "A", "1", "[Main]\nA=1\n"},
    {"section added, last line ended", "[Main]\nA=1", "Padrao", "K", "v", "[Main]\nA=1\n[Padrao]\nK=v\n"},
    {"section matched without case", "[MAIN]\nx=1\n", "Main", "X", "2", "[MAIN]\nx=2\n"},
    {"empty value", "[Main]\nRecover=1\n", "Main", "Recover", "", "[Main]\nRecover=\n"},
};

TEST(ProfileFile, WritesAsTabled) {
  TempDirectory dir;
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("write.ini");
    std::filesystem::remove(path);
    if (c.before != nullptr) WriteFileBytes(path, c.before);
    // ASSERT ends the whole test on a failed write, since the file and read-back checks would tell
    // nothing.
    ASSERT_TRUE(WriteProfileString(path, c.section, c.key, c.value));
    EXPECT_EQ(ReadFileBytes(path), c.after);
    std::array<char, 16> buffer;
    // The 16-byte buffer is large enough for every value in the table, so the read-back is never
    // cut.
    ReadProfileString(path, c.section, c.key, "dflt", buffer);
    EXPECT_STREQ(buffer.data(), c.value);
  }
  // No temporary file is left beside the settings file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Each of these is refused: a value with a line break, a key containing '=', an empty key, a
// section name with ']', and a path whose directory does not exist. None of them may change the
// existing file.
TEST(ProfileFile, RefusesWhatWouldBreakTheFile) {
  TempDirectory dir;
  std::string path = dir.File("refuse.ini");
  const std::string before = "[Main]\nA=1\n";
  WriteFileBytes(path, before);
  EXPECT_FALSE(WriteProfileString(path, "Main", "A", "two\nlines"));
  EXPECT_FALSE(WriteProfileString(path, "Main", "A=B", "1"));
  EXPECT_FALSE(WriteProfileString(path, "Ma]in", "A", "1"));
  EXPECT_FALSE(WriteProfileString(path, "Main", "", "1"));
  EXPECT_FALSE(WriteProfileString(dir.File("missing/dir.ini"), "Main", "A", "1"));
  EXPECT_EQ(ReadFileBytes(path), before);
}

// Writing through a symlink must update the target and leave the link a link, and the target's
// 0640 mode must survive the rewrite.
TEST(ProfileFile, WriteKeepsModeAndFollowsLinks) {
  TempDirectory dir;
  std::string path = dir.File("real.ini");
  WriteFileBytes(path, "[Main]\nA=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::filesystem::create_symlink(path, dir.File("link.ini"));
  ASSERT_TRUE(WriteProfileString(dir.File("link.ini"), "Main", "A", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
  EXPECT_EQ(ReadFileBytes(path), "[Main]\nA=2\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// kOwnerOnly leaves mode 0600 both on a file that existed with 0664 and on one the write creates.
// ReadProfileValue then returns the value as a std::string.
TEST(ProfileFile, OwnerOnlyWriteLeavesNothingForOthers) {
  TempDirectory dir;
  const std::string existing = dir.File("shared.ini");
  WriteFileBytes(existing, "[Main]\nA=1\n");
  ASSERT_EQ(::chmod(existing.c_str(), 0664), 0);
  const std::string fresh = dir.File("fresh.ini");
  for (const std::string& path : {existing, fresh}) {
    ASSERT_TRUE(WriteProfileString(path, "Main", "Key", "secret", ProfileAccess::kOwnerOnly));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << path;
    std::string value;
    EXPECT_TRUE(ReadProfileValue(path, "Main", "Key", value));
    EXPECT_EQ(value, "secret");
  }
}

}  // namespace
