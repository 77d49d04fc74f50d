// Output files written under a temporary name and renamed when complete.
#include "common/zip_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kNameAttempts = 100;

// The temporary name stays in final_path's directory, so the rename happens within one directory.
// Pid 1234 with attempt 0 gives "dir/.~uz1234.0".
std::string TemporaryName(const std::string& final_path, int attempt) {
  auto slash = final_path.rfind('/');
  std::string name = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  name.append(".~uz").append(std::to_string(::getpid())).push_back('.');
  name.append(std::to_string(attempt));
  return name;
}

}  // namespace

ZipOutputFile::~ZipOutputFile() { Drop(); }

// Does nothing once the file is committed or was never created. errno is kept, so a caller's
// failure reason survives the cleanup.
void ZipOutputFile::Drop() {
  if (fd_ < 0) return;
  int saved = errno;
  ::close(fd_);
  ::unlink(temporary_.c_str());
  fd_ = -1;
  errno = saved;
}

bool ZipOutputFile::Create(std::string final_path) {
  Drop();
  final_ = std::move(final_path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_ = TemporaryName(final_, attempt);
    // O_EXCL never reuses or truncates an existing file. On EEXIST the next of the 100 names is
    // tried; any other error ends the attempt.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Loops over partial writes and retries on EINTR. A write of zero bytes is reported as ENOSPC, so
// errno always carries a reason.
bool ZipOutputFile::Write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool ZipOutputFile::Commit(std::time_t modified) {
  // The access time becomes now and the modification time becomes the given one.
  const struct timespec times[2] = {{0, UTIME_NOW}, {modified, 0}};
  ::futimens(fd_, times);
  int fd = fd_;
  // fd_ is cleared before closing, so neither Drop nor the destructor closes it again; on failure
  // the temporary file is unlinked here instead.
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), final_.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary_.c_str());
    errno = saved;
    return false;
  }
  return true;
}
