#include "common/version_info.h"

#include <gtest/gtest.h>

#include "platform/program_version.h"

TEST(GetVersionInfo, RunningProgram) {
  VersionInfo info;
  EXPECT_NE(GetVersionInfo(info), 0);
  EXPECT_EQ(info.version, ProgramVersion());
  EXPECT_EQ(info.base_name, "test_common");
  EXPECT_EQ(info.full_path, info.directory + "/test_common");
  EXPECT_EQ(info.directory.front(), '/');

  VersionInfo same_file;
  EXPECT_NE(GetVersionInfo(same_file, info.full_path), 0);
  EXPECT_EQ(same_file.version, info.version);
}

TEST(GetVersionInfo, FileWithoutVersion) {
  struct Case {
    const char* path;
    const char* directory;
    const char* base_name;
  } cases[] = {
      {"/nao/existe/PROG.EXE", "/nao/existe", "PROG"},
      {"/nao/existe/tervosk", "/nao/existe", "tervosk"},
      {"/nao/existe/a.b.cd", "/nao/existe", "a.b.cd"},
      {"tervosk.exe", "", "tervosk"},
  };
  // The base name drops a ".EXE" or ".exe" suffix but keeps any other dots, as "a.b.cd" shows. A
  // bare name gives an empty directory.
  for (const auto& c : cases) {
    VersionInfo info;
    EXPECT_EQ(GetVersionInfo(info, c.path), 0) << c.path;
    EXPECT_EQ(info.version, "1.0.0.0");
    EXPECT_EQ(info.full_path, c.path);
    EXPECT_EQ(info.directory, c.directory);
    EXPECT_EQ(info.base_name, c.base_name);
  }
}
