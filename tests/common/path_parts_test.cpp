/*
 * Checks that SplitPath copies a path's directory part into the output and returns its length. The
 * root stays "/", a trailing slash is dropped, and a bare name gives 0. An output shorter than the
 * part gives -1 and nothing is written.
 */
#include "common/path_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(SplitPath, DirectoryPart) {
  struct Case {
    std::string_view path;
    std::string_view directory;
    int result;
  } cases[] = {
      {"/home/op/dados.txt", "/home/op", 8},
      {"/dados.txt", "/", 1},  // a file in the root directory
      {"envio/dados.txt", "envio", 5},
      {"a/b", "a", 1},
      {"dir/", "dir", 3},
      {"dados.txt", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    std::string out(16, '#');
    EXPECT_EQ(SplitPath(out, c.path), c.result) << c.path;
    EXPECT_EQ(out.substr(0, static_cast<std::size_t>(c.result)), c.directory) << c.path;
    // The byte after the part stays '#', so no terminator is written.
    EXPECT_EQ(out[static_cast<std::size_t>(c.result)], '#') << c.path;
  }
  std::string small(7, '#');
  EXPECT_EQ(SplitPath(small, "/home/op/dados.txt"), -1);
  EXPECT_EQ(small, std::string(7, '#'));
}
