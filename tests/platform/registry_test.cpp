/*
 * Tests the registry, whose root directory comes from the VELTRANE_REGISTRY_ROOT environment
 * variable. The fixture points that variable at a fresh temporary directory before each test and
 * unsets it afterwards, so every key created here lands only there. The tests check several
 * things: a key opens only after it is created, names ignore case, a key is a lower-cased
 * directory path under the root, bad names and values give EINVAL, and a read-only key directory
 * opens only for reading.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/temp_directory.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // The last argument 1 replaces any value already set in the environment.
  void SetUp() override { ::setenv("VELTRANE_REGISTRY_ROOT", root.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("VELTRANE_REGISTRY_ROOT"); }

  TempDirectory root;
  RegistryKey key;
  std::string value;
};

TEST_F(RegistryTest, KeyMustBeCreatedBeforeItOpens) {
  EXPECT_EQ(RegistryRoot(), root.path());
  // Opening gives ENOENT until the key is created; true asks for write access, as the read-only
  // test below shows.
  EXPECT_EQ(RegistryOpenKey("Software\\Veltrane\\TERVOSK", true, key), ENOENT);
  ASSERT_EQ(RegistryCreateKey("Software\\Veltrane\\TERVOSK", key), 0);
  EXPECT_EQ(RegistrySetString(key, "Programa", "/opt/veltrane/MARLUNE.CFG"), 0);

  RegistryKey opened;
  ASSERT_EQ(RegistryOpenKey("SOFTWARE\\veltrane\\Tervosk", false, opened), 0);  // names ignore case
  EXPECT_EQ(RegistryQueryString(opened, "programa", value), 0);
  EXPECT_EQ(value, "/opt/veltrane/MARLUNE.CFG");
  EXPECT_EQ(RegistryQueryString(opened, "Outro", value), ENOENT);
  EXPECT_EQ(RegistryOpenKey("Software\\Veltrane\\MARLUNE", false, opened), ENOENT);
}

TEST_F(RegistryTest, BadNamesAndValuesAreRefused) {
  // Names that climb with "..", that contain '/', or that are empty are refused with EINVAL.
  EXPECT_EQ(RegistryCreateKey("Software\\..\\..\\etc", key), EINVAL);
  EXPECT_EQ(RegistryCreateKey("Software\\a/b", key), EINVAL);
  EXPECT_EQ(RegistryCreateKey("", key), EINVAL);
  ASSERT_EQ(RegistryCreateKey("Software\\Veltrane\\TERVOSK", key), 0);
  EXPECT_EQ(RegistrySetString(key, "Programa", "two\nlines"), EINVAL);
  EXPECT_EQ(RegistrySetString(key, "Pro=grama", "x"), EINVAL);
  // A default-constructed key is not open, so setting a value through it gives EBADF.
  EXPECT_EQ(RegistrySetString(RegistryKey{}, "Programa", "x"), EBADF);
}

TEST_F(RegistryTest, ReadOnlyKeyOpensForReadingOnly) {
  // Root is not stopped by directory permissions, so the EACCES check could not hold.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  ASSERT_EQ(RegistryCreateKey("Software\\Veltrane\\TERVOSK", key), 0);
  // The key's directory is its lower-cased path under the root, and 0555 takes write permission
  // away from it.
  ASSERT_EQ(::chmod((root.path() + "/software/veltrane/tervosk").c_str(), 0555), 0);
  EXPECT_EQ(RegistryOpenKey("Software\\Veltrane\\TERVOSK", true, key), EACCES);
  EXPECT_EQ(RegistryOpenKey("Software\\Veltrane\\TERVOSK", false, key), 0);
  ::chmod((root.path() + "/software/veltrane/tervosk").c_str(), 0755);
}

// This test runs outside the fixture, so it unsets the variable itself to reach the default.
TEST(RegistryRoot, DefaultsToTheMachineWideDirectory) {
  ::unsetenv("VELTRANE_REGISTRY_ROOT");
  EXPECT_EQ(RegistryRoot(), "/var/lib/veltrane/registry");
}

}  // namespace
