// Where golmd keeps what clients send: directories for its user alone, and
// no write through a link planted at a received file's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/data_directory.h"
#include "server/received_file.h"

namespace {

namespace fs = std::filesystem;

class ServerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/golmd_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ServerFiles, DirectoriesAreTheServersAlone) {
  const std::string data = (dir_ / "nova" / "dados").string();
  std::string error;
  ASSERT_TRUE(OpenStoreIn("", data, error)) << error;
  std::string files;
  ASSERT_TRUE(MakeFilesDirectory(data, files, error)) << error;
  for (const std::string& path : {data, files}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // An existing directory is taken as it is.
  EXPECT_TRUE(MakeFilesDirectory(data, files, error)) << error;
}

TEST_F(ServerFiles, AReceivedFileIsNeverWrittenThroughALink) {
  std::ofstream(dir_ / "victim") << "untouched";
  fs::create_symlink(dir_ / "victim", dir_ / "00000001.part");
  FileDescriptor file = OpenForWriting((dir_ / "00000001.part").string());
  EXPECT_FALSE(file);
  std::ifstream in(dir_ / "victim");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "untouched");
}

}  // namespace
