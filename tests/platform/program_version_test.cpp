/*
 * Tests that the program's version is compiled in and can be read back from a program file by
 * scanning its bytes for a marker. The first test reads the running test binary itself. The second
 * writes crafted files and checks several cases: a marker straddling offset 65536 is still found,
 * decoy markers are passed over, and a marker with no closing NUL or a missing file gives no
 * version.
 */
#include "platform/program_version.h"

#include <cctype>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "platform/build_version.h"
#include "tests/platform/temp_directory.h"

namespace {

// The marker prefix, built at run time so that this test program holds no
// second copy of it for the scan to find.
std::string MarkerPrefix() {
  std::string prefix = "veltrane-file-version=";
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return prefix;
}

TEST(ProgramVersion, CompiledInAndReadableFromTheProgramFile) {
  EXPECT_EQ(ProgramVersion(), kBuildVersion);
  std::string path = RunningProgramPath();
  // Only the part after the last '/' is compared, so this checks the binary's file name and not
  // its directory.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_platform");
  std::string version;
  ASSERT_TRUE(ReadFileVersion(path, version));
  EXPECT_EQ(version, kBuildVersion);
}

TEST(ProgramVersion, FileMarkerFoundAcrossReadBordersAndDecoysSkipped) {
  TempDirectory dir;
  // A marker is a NUL byte followed by the prefix, and the version runs up to the next NUL byte.
  const std::string marker = std::string(1, '\0').append(MarkerPrefix());
  // The bytes of a file made of parts ("\0" parts included).
  auto bytes = [](std::initializer_list<std::string> parts) {
    std::string joined;
    for (const std::string& part : parts) joined.append(part);
    return joined;
  };
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;  // nullptr: no version
  };
  const Case cases[] = {
      {"no marker", std::string(200000, 'x'), nullptr},
      {"marker cut by the read border", bytes({std::string(65536 - 10, 'x'), marker, "2.3.4.5", nul, "tail"}), "2.3.4.5"},
      {"decoy before the marker", bytes({marker, "abc", nul, marker, nul, marker, "7.0.0.1", nul}), "7.0.0.1"},
      {"marker without its end", bytes({std::string(10, 'x'), marker, "1.2"}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.File("program"), c.bytes);
    // Starting from "stale" shows that a failed read clears the output to empty.
    std::string version = "stale";
    EXPECT_EQ(ReadFileVersion(dir.File("program"), version), c.expected != nullptr);
    EXPECT_EQ(version, c.expected ? c.expected : "");
  }
  std::string version;
  EXPECT_FALSE(ReadFileVersion(dir.File("missing"), version));
}

}  // namespace
