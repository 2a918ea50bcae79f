#include "localfiles/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "foundation/Error.h"
#include "foundation/Log.h"

namespace {

std::string lockPath(const std::string& dataDir) { return dataDir + "/" + InstanceLock::kFileName; }

// Without waiting (a FIFO in the file's place would block the open for ever) and never through
// a link; -1 unless it is a regular file.
UniqueFd openLockFile(const std::string& dataDir, int flags) {
  UniqueFd fd(::open(lockPath(dataDir).c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600));
  struct stat st {};
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
  return fd;
}

}  // namespace

InstanceLock::~InstanceLock() {
  // Leave the file in place: removing it would race a process that just opened it.
  if (fd_.valid() && ::ftruncate(fd_.get(), 0) != 0) {
    // Nothing to do: a stale id is ignored by holder() once the lock is free.
  }
}

int InstanceLock::acquire() {
  if (fd_.valid()) return 0;
  UniqueFd fd = openLockFile(dataDir_, O_RDWR | O_CREAT);
  if (!fd.valid()) {
    Log::writeErrorLog(__FILE__, "acquire", __LINE__, Error::getErrorMessage(1101));
    return 1101;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    Log::writeErrorLog(__FILE__, "acquire", __LINE__, Error::getErrorMessage(9007));
    return 9007;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.get(), 0) != 0 || ::pwrite(fd.get(), pid.data(), pid.size(), 0) < 0) {
    // The lock holds without the id; only `backup cancel` would miss it.
  }
  fd_ = std::move(fd);
  return 0;
}

pid_t InstanceLock::holder(const std::string& dataDir) {
  const UniqueFd fd = openLockFile(dataDir, O_RDONLY);
  if (!fd.valid()) return 0;
  pid_t pid = 0;
  // A lock we can take ourselves means nobody holds it.
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd.get(), LOCK_UN);
  } else {
    char buf[32] = {};
    ssize_t n = ::pread(fd.get(), buf, sizeof buf - 1, 0);
    if (n > 0) pid = static_cast<pid_t>(std::strtol(buf, nullptr, 10));
  }
  return pid;
}
