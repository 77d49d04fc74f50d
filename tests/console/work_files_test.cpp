// Work-file names, the temporary directory and the development configuration.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/run_options.h"
#include "console/work_files.h"
#include "tests/console/tervosk_process.h"

namespace {

TEST(WorkFiles, NamesFromTheProgramName) {
  std::string name = ProgramNameOf("tervosk");
  EXPECT_EQ(name, "TERVOSK");
  // The stem matches the program name except for its first letter, which becomes 'A': TERVOSK
  // gives AERVOSK.
  EXPECT_EQ(StemOf(name), "AERVOSK");

  WorkFiles files;
  SetProgramFiles(files, "/opt/vlt", name);
  EXPECT_EQ(files.settings, "/opt/vlt/MARLUNE.INI");
  EXPECT_EQ(files.configuration, "/opt/vlt/MARLUNE.CFG");
  EXPECT_EQ(files.log, "/opt/vlt/TERVOSK.LOG");
  EXPECT_EQ(files.protocol_number, "/opt/vlt/AERVOSK.NUM");

  // An empty temporary setting places the files in TEMP under the program directory. "." places
  // the result file in the home directory. An absolute path is used as given. The volume file
  // takes the first four characters of the stem plus a four-digit number.
  SetTemporaryFiles(files, "", "/opt/vlt", "/home/op", name);
  EXPECT_EQ(files.temporary_directory, "/opt/vlt/TEMP");
  EXPECT_EQ(files.volume, "/opt/vlt/TEMP/AERV0001.TMC");
  EXPECT_EQ(files.prepared, "/opt/vlt/TEMP/AERVOSK.TMP");
  EXPECT_EQ(files.compressed, "/opt/vlt/TEMP/AERVOSK.TMZ");
  EXPECT_EQ(files.result, "/opt/vlt/TEMP/AERVOSK.RES");
  SetTemporaryFiles(files, ".", "/opt/vlt", "/home/op", name);
  EXPECT_EQ(files.result, "/home/op/AERVOSK.RES");
  SetTemporaryFiles(files, "/var/tmp/vlt", "/opt/vlt", "/home/op", name);
  EXPECT_EQ(files.volume, "/var/tmp/vlt/AERV0001.TMC");

  // A longer program name keeps six characters in the stem's file names.
  SetProgramFiles(files, "/x", "TERVOSKABC");
  // The ten-character name TERVOSKABC gives the same protocol file as TERVOSK.
  EXPECT_EQ(files.protocol_number, "/x/AERVOSK.NUM");
}

TEST(WorkFiles, TemporaryDirectoryIsCreatedWithItsParent) {
  ScratchDirectory scratch;
  std::string directory = scratch.Path("parent/TEMP");
  // Both "parent" and "TEMP" are missing beforehand, so the call has to create the whole chain.
  PrepareTemporaryDirectory(directory);
  EXPECT_TRUE(std::filesystem::is_directory(directory));
  // Private to the operator: it holds the copies of what is sent and received.
  EXPECT_EQ(std::filesystem::status(directory).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(WorkFiles, DevelopmentConfiguration) {
  ScratchDirectory scratch;
  std::filesystem::create_directories(scratch.Path("desenv/GolmCli"));
  std::filesystem::create_directories(scratch.Path("prod/GOLM"));
  // Only the 101-byte file under desenv/GolmCli counts as development. The same content under
  // prod/GOLM, a 100-byte file in the right place and a missing file all do not.
  std::string content(101, 'c');
  scratch.WriteFile("desenv/GolmCli/MARLUNE.CFG", content);
  scratch.WriteFile("prod/GOLM/MARLUNE.CFG", content);
  scratch.WriteFile("desenv/GolmCli/SMALL.CFG", std::string(100, 'c'));

  EXPECT_TRUE(IsDevelopmentConfiguration(scratch.Path("desenv/GolmCli/MARLUNE.CFG")));
  EXPECT_FALSE(IsDevelopmentConfiguration(scratch.Path("prod/GOLM/MARLUNE.CFG")));
  EXPECT_FALSE(IsDevelopmentConfiguration(scratch.Path("desenv/GolmCli/SMALL.CFG")));
  EXPECT_FALSE(IsDevelopmentConfiguration(scratch.Path("desenv/GolmCli/MISSING.CFG")));
}

}  // namespace
