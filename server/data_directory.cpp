// Making the data directory and finding the database in it.
#include "server/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// Its parents as the umask leaves them, the directory itself for the server's
// user alone: it holds the database and every file the clients sent, in the
// clear. An existing directory is left as it is.
void MakePrivateDirectory(const std::string& path, std::error_code& failure) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, failure);
  if (failure) return;
  if (::mkdir(path.c_str(), 0700) == 0) return;
  if (errno != EEXIST) failure = std::error_code(errno, std::generic_category());
  else if (!std::filesystem::is_directory(path, failure) && !failure)
    failure = std::make_error_code(std::errc::not_a_directory);
}

}  // namespace

std::unique_ptr<Store> OpenStoreIn(const std::string& db, const std::string& data_dir, std::string& error) {
  std::error_code failure;
  MakePrivateDirectory(data_dir, failure);
  if (failure) {
    error = "cannot make the data directory " + data_dir + ": " + failure.message();
    return nullptr;
  }
  return Store::Open(db.empty() ? data_dir + "/golmd.db" : db, error);
}

bool MakeFilesDirectory(const std::string& data_dir, std::string& files_dir, std::string& error) {
  files_dir = data_dir + "/files";
  std::error_code failure;
  MakePrivateDirectory(files_dir, failure);
  if (failure) error = "cannot make the files directory " + files_dir + ": " + failure.message();
  return !failure;
}
