/*
 * Checks how a zip or unzip specification splits at ";" into a root or target directory and a list
 * of patterns, how an entry name matches one pattern, and how inclusions and exclusions combine
 * into one selection. The cases mark the limits the parsers keep and show that each limit breaks
 * the whole parse with kZipBadArguments. Matching ignores case, for CP1252 letters as well as
 * ASCII.
 */
#include "common/zip_patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1252_literal.h"

namespace {

// Joins times copies with ";" between them, so Repeat("*.c", 3) gives "*.c;*.c;*.c" and times 0
// gives "".
std::string Repeat(const std::string& pattern, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i ? ";" : "") + pattern;
  return text;
}

// Limits traced here: 20 patterns pass and 21 fail, a pattern needs two characters, and 2047
// characters pass where 2048 fail. With take_root false the leading path stays in the pattern, and
// a pattern without "/" leaves the root empty, while "/a.txt" gives root "/".
TEST(ZipPatterns, ZipSpecifications) {
  struct Case {
    std::string specification;
    bool take_root;
    int result;
    std::string root;
    std::vector<std::string> patterns;
  } cases[] = {
      {"/dir/*.TXT", true, 0, "/dir", {"*.TXT"}},
      {"/dir/sub/a.txt;b/*.c", true, 0, "/dir/sub", {"a.txt", "b/*.c"}},  // only the first pattern gives the root
      {"/a.txt", true, 0, "/", {"a.txt"}},
      {"sub/*.txt", false, 0, "", {"sub/*.txt"}},
      {"*.*", true, 0, "", {"*.*"}},
      {Repeat("*.c", 20), true, 0, "", std::vector<std::string>(20, "*.c")},
      {Repeat("*.c", 21), true, kZipBadArguments, "", {}},
      {"a", true, kZipBadArguments, "", {}},
      {"ab;c", true, kZipBadArguments, "", {}},    // a pattern of one character
      {"ab;;cd", true, kZipBadArguments, "", {}},  // an empty pattern
      {std::string(2048, 'a'), true, kZipBadArguments, "", {}},
      {std::string(2047, 'a'), true, 0, "", {std::string(2047, 'a')}},
  };
  for (const auto& c : cases) {
    ZipSelection selection;
    EXPECT_EQ(ParseZipSpecification(c.specification, c.take_root, selection), c.result) << c.specification;
    // On a failure only the result is checked; whatever the parser left in selection is not
    // compared.
    if (c.result != 0) continue;
    EXPECT_EQ(selection.root, c.root) << c.specification;
    EXPECT_EQ(selection.patterns, c.patterns) << c.specification;
  }
}

// "-X" marks an exclusion, up to 10 of them beside up to 20 inclusions. Only the first pattern may
// carry a directory, and only when the caller gave none. Inclusions, and exclusions after their
// "-X", need three characters, so "-Xabc" passes and "-Xab" fails.
TEST(ZipPatterns, UnzipSpecifications) {
  struct Case {
    std::string specification;
    bool directory_given;
    int result;
    std::string directory;
    std::vector<std::string> inclusions, exclusions;
  } cases[] = {
      {"/out/*.TXT;-X*.bak", false, 0, "/out", {"*.TXT"}, {"*.bak"}},
      {"/out/x/*.*", false, 0, "/out/x", {"*.*"}, {}},
      {"-Xabc", false, 0, "", {}, {"abc"}},
      {"*.*;" + Repeat("-X*.c", 10), false, 0, "", {"*.*"}, std::vector<std::string>(10, "*.c")},
      {"*.*;" + Repeat("-X*.c", 11), false, kZipBadArguments, "", {}, {}},
      {Repeat("*.c", 21), false, kZipBadArguments, "", {}, {}},
      {"/out/*.txt", true, kZipBadArguments, "", {}, {}},     // a directory was given
      {"*.txt;/out/*.c", false, kZipBadArguments, "", {}, {}}, // "/" after the first pattern
      {"ab", false, kZipBadArguments, "", {}, {}},             // inclusions need 3 characters
      {"*.*;-Xab", false, kZipBadArguments, "", {}, {}},       // so do exclusions after "-X"
      {"a", false, kZipBadArguments, "", {}, {}},
  };
  for (const auto& c : cases) {
    UnzipSelection selection;
    EXPECT_EQ(ParseUnzipSpecification(c.specification, c.directory_given, selection), c.result) << c.specification;
    if (c.result != 0) continue;
    EXPECT_EQ(selection.directory, c.directory) << c.specification;
    EXPECT_EQ(selection.inclusions, c.inclusions) << c.specification;
    EXPECT_EQ(selection.exclusions, c.exclusions) << c.specification;
  }
}

// "*" spans "/", and "*.*" also takes names without a dot, so it acts like "*"; "?" takes exactly
// one character, and the empty pattern matches only the empty name.
TEST(ZipPatterns, NamesMatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.TXT", "report.txt", true},
      {"*.txt", "REPORT.TXT", true},
      {"*.*", "README", true},  // "*.*" takes names without a dot as well
      {"READ*.*", "readme", true},
      {"*.*", "sub/dir/a.b", true},
      {"*.txt", "sub/a.txt", true},  // "*" runs across "/"
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.txt", "a.txt.bak", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchZipName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  // The _cp literals are CP1252 bytes; accented letters match their other case, but "Ç" never
  // matches a plain "c".
  EXPECT_TRUE(MatchZipName("AÇÃO*.TXT"_cp, "ação-Œ.txt"_cp));
  EXPECT_FALSE(MatchZipName("ÇÃO.TXT"_cp, "cao.txt"_cp));
}

// A name is kept when some inclusion matches and no exclusion does: "top-SECRET.txt" matches
// "*.txt" but is dropped by "*secret*", case being ignored there too.
TEST(ZipPatterns, ExclusionsWinOverInclusions) {
  UnzipSelection selection;
  ASSERT_EQ(ParseUnzipSpecification("*.txt;*.log;-X*secret*", false, selection), 0);
  EXPECT_TRUE(UnzipSelects(selection, "A.TXT"));
  EXPECT_TRUE(UnzipSelects(selection, "run.log"));
  EXPECT_FALSE(UnzipSelects(selection, "top-SECRET.txt"));
  EXPECT_FALSE(UnzipSelects(selection, "a.doc"));
}

}  // namespace
