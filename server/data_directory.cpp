// Making the data directory and finding the database in it.
#include "server/data_directory.h"

#include <filesystem>
#include <system_error>

std::unique_ptr<Store> OpenStoreIn(const std::string& db, const std::string& data_dir, std::string& error) {
  std::error_code failure;
  std::filesystem::create_directories(data_dir, failure);
  if (failure) {
    error = "cannot make the data directory " + data_dir + ": " + failure.message();
    return nullptr;
  }
  return Store::Open(db.empty() ? data_dir + "/golmd.db" : db, error);
}

bool MakeFilesDirectory(const std::string& data_dir, std::string& files_dir, std::string& error) {
  files_dir = data_dir + "/files";
  std::error_code failure;
  std::filesystem::create_directories(files_dir, failure);
  if (failure) error = "cannot make the files directory " + files_dir + ": " + failure.message();
  return !failure;
}
