/*
 * Checks that WriteProfileInt stores an integer as decimal text in a profile file. The value reads
 * back with section and key names in any letter case, and writing into a directory that does not
 * exist returns false.
 */
#include "common/profile_int.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/profile_file.h"

TEST(WriteProfileInt, WritesDecimalText) {
  const std::filesystem::path dir = std::filesystem::path(VELTRANE_BINARY_DIR) / "profile_int_test";
  // Removing the directory first makes each run start without an old profile file.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "MARLUNE.INI").string();

  ASSERT_TRUE(WriteProfileInt("Main", "TamVolume", -42, path));
  ASSERT_TRUE(WriteProfileInt("Main", "Compressao", 0, path));
  std::string value;
  ASSERT_TRUE(ReadProfileValue(path, "Main", "TamVolume", value));
  EXPECT_EQ(value, "-42");
  ASSERT_TRUE(ReadProfileValue(path, "main", "compressao", value));
  EXPECT_EQ(value, "0");
  EXPECT_FALSE(WriteProfileInt("Main", "TamVolume", 1, (dir / "missing" / "X.INI").string()));
  std::filesystem::remove_all(dir);
}
