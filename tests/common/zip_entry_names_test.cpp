// Where an archive's entry is written: always below the target directory,
// under a name without control characters.
#include "common/zip_entry_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case traces one name both ways: with directories kept, "..", ".", empty components and a
// leading "/" vanish and a backslash counts as a separator, so "a/../../b" ends as "b"; control
// characters, DEL included, become "_".
TEST(ZipEntryNames, ExtractedNamesStayInTheTarget) {
  struct Case {
    std::string name;
    std::string with_directories;
    std::string flat;
  } cases[] = {
      {"dados.txt", "dados.txt", "dados.txt"},
      {"sub/dados.txt", "sub/dados.txt", "dados.txt"},
      {"../../etc/passwd", "etc/passwd", "passwd"},
      {"/etc/shadow", "etc/shadow", "shadow"},
      {"a/../../b", "b", "b"},
      {"..\\..\\win\\ini", "win/ini", "ini"},
      {"./a//b/.", "a/b", ""},
      {"..", "", ""},
      {"dir/", "dir", ""},
      {"linha\nnova\x1b[2J.txt", "linha_nova_[2J.txt", "linha_nova_[2J.txt"},
      {"sub\t/x\x7f", "sub_/x_", "x_"},
      {std::string(300, 'n'), std::string(300, 'n'), std::string(300, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With false only the last component remains, so a name ending in "/" or "." gives an empty
    // name.
    EXPECT_EQ(SafeEntryPath(c.name, true), c.with_directories);
    EXPECT_EQ(SafeEntryPath(c.name, false), c.flat);
  }
}

}  // namespace
