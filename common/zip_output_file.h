// A file that appears under its final name only once it is complete: it is
// written under a temporary name in the same directory, then renamed over
// the final name; left unfinished, it is removed.
#pragma once

#include <ctime>
#include <span>
#include <string>

class ZipOutputFile {
 public:
  ZipOutputFile() = default;
  ~ZipOutputFile();
  ZipOutputFile(const ZipOutputFile&) = delete;
  ZipOutputFile& operator=(const ZipOutputFile&) = delete;

  // Creates the temporary file beside final_path; false with errno set.
  bool Create(std::string final_path);

  // Writes every byte; false with errno set.
  bool Write(std::span<const char> bytes);

  // Sets the modification time, closes the file and renames it to its final
  // name; false with errno set (the temporary file is then removed).
  bool Commit(std::time_t modified);

 private:
  void Drop();

  int fd_ = -1;
  std::string temporary_;
  std::string final_;
};
