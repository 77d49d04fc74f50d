// The share-exclusive open test over open(2) and flock(2).
#include "platform/exclusive_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

int TryExclusiveOpen(std::string_view path) {
  int descriptor = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return errno != 0 ? errno : EIO;
  int result = kExclusiveOpenDone;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    result = errno == EWOULDBLOCK ? kExclusiveOpenInUse : errno;
  ::close(descriptor);  // closing releases the lock
  return result;
}
