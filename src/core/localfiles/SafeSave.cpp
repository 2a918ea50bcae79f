#include "localfiles/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/FileWriting.h"
#include "platform/UniqueFd.h"

namespace {

std::atomic<SafeSave::FaultHook> g_faultHook{nullptr};

bool injected(std::string_view step) {
  SafeSave::FaultHook hook = g_faultHook.load();
  return hook != nullptr && hook(step);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path, std::string_view step) {
  if (injected(step)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int logged(int code, int line) {
  Log::writeErrorLog(__FILE__, "save", line, Error::getErrorMessage(code));
  return code;
}

// Copies `from` to a new file `to` (mode 0600). Used only where a hard link is refused.
int copyFile(const std::string& from, const std::string& to) {
  std::string content;
  int rc = SafeSave::readAll(from, content);
  if (rc == Code::kNoSuchPath) rc = Code::kFileOpen;
  if (rc != Code::kOk) return rc;
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) return Code::kFileOpen;
  if (!FileWriting::writeAll(out.get(), content) || ::fsync(out.get()) != 0 || out.close() != 0)
    return Code::kFileWrite;
  return Code::kOk;
}

void syncDirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: some file systems refuse fsync on a directory, and the rename is done anyway.
  if (fd.valid()) ::fsync(fd.get());
}

std::string withExtension(const std::string& path, const char* ext) {
  if (path.size() < 3) return path + "." + ext;
  return path.substr(0, path.size() - 3) + ext;
}

}  // namespace

std::string SafeSave::oldPath(const std::string& path) { return withExtension(path, "old"); }

std::string SafeSave::tmpPath(const std::string& path) { return withExtension(path, "tmp"); }

void SafeSave::setFaultHookForTest(FaultHook hook) { g_faultHook.store(hook); }

std::string SafeSave::pathForLoad(const std::string& path) {
  if (exists(path)) return path;
  const std::string old = oldPath(path);
  if (exists(old)) return old;
  return path;
}

int SafeSave::readAll(const std::string& path, std::string& out, std::size_t maxBytes) {
  // O_NONBLOCK: a FIFO put in the file's place must not block the open for ever.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return errno == ENOENT ? Code::kNoSuchPath : Code::kFileOpen;
  struct stat st {};
  // A device or a FIFO is no data file, and one larger than its format allows is damaged.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > maxBytes) {
    return Code::kFileRead;
  }
  std::string data;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Code::kFileRead;
    }
    if (static_cast<std::size_t>(n) > maxBytes - data.size()) return Code::kFileRead;  // grew
    data.append(block, static_cast<std::size_t>(n));
  }
  out = std::move(data);
  return Code::kOk;
}

int SafeSave::save(const std::string& path, std::string_view content) {
  const std::string old = oldPath(path);
  const std::string tmp = tmpPath(path);
  const bool hadFile = exists(path);
  int rc = Code::kOk;

  // 1-2. O becomes a copy of F. When F is missing, an O left by an interrupted save is the only
  // copy of the data, so it stays as the backup.
  if (hadFile) {
    if (!removeFile(old, "deleteOld")) {
      rc = logged(Code::kFileDelete, __LINE__);
    } else if (injected("link") || ::link(path.c_str(), old.c_str()) != 0) {
      const int copyRc = injected("copy") ? Code::kFileOpen : copyFile(path, old);
      if (copyRc != Code::kOk) rc = logged(copyRc, __LINE__);
    }
  }

  // 3-7. Write T beside F and rename it over F: F holds the old or the new content, whole.
  if (rc == Code::kOk && !removeFile(tmp, "deleteTmp")) rc = logged(Code::kFileDelete, __LINE__);
  if (rc == Code::kOk) {
    UniqueFd fd(injected("open")
                    ? -1
                    : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      rc = logged(Code::kFileOpen, __LINE__);
    } else if (injected("write") || !FileWriting::writeAll(fd.get(), content)) {
      rc = logged(Code::kFileWrite, __LINE__);
    } else if (injected("fsync") || ::fsync(fd.get()) != 0 || fd.close() != 0) {
      rc = logged(Code::kFileWrite, __LINE__);
    }
  }
  if (rc == Code::kOk) {
    if (injected("rename") || ::rename(tmp.c_str(), path.c_str()) != 0) {
      rc = logged(Code::kFileRename, __LINE__);
    } else {
      syncDirectoryOf(path);
      // 8. F has the new content; an O that cannot be removed is stale but harmless, since
      // loading prefers F. Rolling back would throw away what the caller saved.
      if (!removeFile(old, "deleteOld")) rc = logged(Code::kFileDelete, __LINE__);
      if (!removeFile(tmp, "deleteTmp")) rc = logged(Code::kFileDelete, __LINE__);
      return rc;
    }
  }

  // 9. F was never touched by the failed steps; only when F was already missing does the
  // surviving O come back as F.
  if (!exists(path) && exists(old)) {
    if (injected("restore") || ::rename(old.c_str(), path.c_str()) != 0) {
      rc = logged(Code::kFileRename, __LINE__);
    } else {
      syncDirectoryOf(path);
    }
  }
  // 10. Clean up; O goes only while F still holds the data.
  if (exists(path) && exists(old) && !removeFile(old, "deleteOld")) {
    rc = logged(Code::kFileDelete, __LINE__);
  }
  if (!removeFile(tmp, "deleteTmp")) rc = logged(Code::kFileDelete, __LINE__);
  return rc;
}
