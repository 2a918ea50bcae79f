#include "localfiles/DamagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/Clock.h"

namespace {

std::mutex g_noticesMutex;
std::vector<DamagedFile::Notice> g_notices;

void logLine(const char* what, const std::string& path, int line) {
  Log::writeErrorLog(__FILE__, "load", line, what, path.c_str());
}

// One read of a file and its parse: `rc` is 0 parsed, 1004 missing, 1102 damaged, or another
// code of the read or of the parse.
struct Attempt {
  int readRc = 0;
  int rc = 0;
  std::string bytes;
};

Attempt tryLoad(const std::string& path, const DamagedFile::Parse& parse, std::size_t maxBytes) {
  Attempt a;
  a.readRc = SafeSave::readAll(path, a.bytes, maxBytes);
  a.rc = a.readRc == Code::kOk ? parse(a.bytes) : a.readRc;
  return a;
}

// Still what was found damaged? Another process may have saved the file meanwhile.
bool unchanged(const std::string& path, const Attempt& a, std::size_t maxBytes) {
  std::string again;
  return SafeSave::readAll(path, again, maxBytes) == a.readRc && again == a.bytes;
}

std::string nowStamp() {
  const std::time_t now = Clock::process().now();
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Renames `path` to a free "<path>.damaged-<date>[-n]"; empty when that fails.
std::string moveAside(const std::string& path) {
  const std::string base = path + ".damaged-" + nowStamp();
  for (int n = 0; n < 100; ++n) {
    const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    // A file system without the no-replace rename: look first, then rename.
    if (errno != EINVAL && errno != ENOSYS) return {};
    if (exists(target)) continue;
    if (::rename(path.c_str(), target.c_str()) == 0) return target;
    return {};
  }
  return {};
}

}  // namespace

int DamagedFile::load(const std::string& path, const Parse& parse, std::size_t maxBytes) {
  const std::string old = SafeSave::oldPath(path);
  for (int round = 0; round < 3; ++round) {
    const Attempt file = tryLoad(path, parse, maxBytes);
    if (file.rc != Code::kFileRead && file.rc != Code::kNoSuchPath) return file.rc;
    const Attempt copy = tryLoad(old, parse, maxBytes);
    if (file.rc == Code::kNoSuchPath) {
      // No file: a ".old" copy left by an interrupted save is the data, unless it is damaged.
      if (copy.rc != Code::kFileRead) return copy.rc;
      if (!unchanged(old, copy, maxBytes) || exists(path)) continue;
    } else if (copy.rc == Code::kOk) {
      logLine("damaged; its .old copy is used", path, __LINE__);
      return Code::kOk;
    } else if (!unchanged(path, file, maxBytes)) {
      continue;
    }

    const std::string& damaged = file.rc == Code::kNoSuchPath ? old : path;
    // An ".old" that is a link of the file goes with it; a damaged one of its own is kept too.
    const bool oldToo = damaged == path && copy.rc == Code::kFileRead;
    const bool oldIsLink = oldToo && sameFile(path, old);
    const std::string movedTo = moveAside(damaged);
    if (movedTo.empty()) {
      logLine(Error::getErrorMessage(Code::kFileRename), damaged, __LINE__);
      return Code::kFileRename;
    }
    logLine(Error::getErrorMessage(Code::kFileRead), damaged, __LINE__);
    if (oldIsLink) {
      ::unlink(old.c_str());
    } else if (oldToo) {
      moveAside(old);
    }
    std::lock_guard lock(g_noticesMutex);
    g_notices.push_back({path, movedTo});
    return Code::kNoSuchPath;
  }
  // The file kept changing under us: the next load decides.
  logLine(Error::getErrorMessage(Code::kFileRead), path, __LINE__);
  return Code::kFileRead;
}

std::vector<DamagedFile::Notice> DamagedFile::takeNotices() {
  std::lock_guard lock(g_noticesMutex);
  std::vector<Notice> out;
  out.swap(g_notices);
  return out;
}

std::string DamagedFile::noticeText(const Notice& notice) {
  return "ファイル「" + notice.path +
         "」が壊れていたため読み込めませんでした。初期の状態から始めます。元のファイルは「" +
         notice.movedTo + "」として残してあります。";
}
