// File helpers of Common and the folder walk.
//
// Everything below a folder is found with one fstatat per entry relative to the open folder:
// sizes and times come from that status, so no file is opened just to learn its size, and
// folders of 100,000 entries cost 100,000 system calls, not several per entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "foundation/Log.h"
#include "platform/UniqueFd.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/FileList.h"

namespace {

// These deleters let unique_ptr close folder streams and files on every return path.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A folder is known by its device and inode, whatever path or link led to it.
struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId&) const = default;
};
struct DirIdHash {
  std::size_t operator()(const DirId& id) const {
    // Mixes the inode and device into one value. Equal DirIds always hash equally, which is all
    // unordered_set needs.
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.ino) * 31u +
                                           static_cast<unsigned long long>(id.dev));
  }
};
using Visited = std::unordered_set<DirId, DirIdHash>;

DirId idOf(const struct stat& st) { return DirId{st.st_dev, st.st_ino}; }

// Records the failure in errorInfo when the caller passed one, and otherwise writes it to the
// error log. It returns code so that callers can return the result directly.
int fail(ErrorInfo* errorInfo, int code, const char* function, int line) {
  if (errorInfo != nullptr) {
    errorInfo->setErrorInfo(code, __FILE__, function, line, nullptr);
  } else {
    Log::writeErrorLog(__FILE__, function, line, Error::getErrorMessage(code));
  }
  return code;
}
// The macro uses whatever variable named errorInfo is in scope. That is why copy and
// setFileAttribute declare a null one: with it, their failures are logged.
#define COMMON_FAIL(code, function) fail(errorInfo, (code), (function), __LINE__)

// Folders report size 0. Anything that is neither a folder nor a regular file (a device, FIFO or
// socket) is marked special. hidden is always false here.
void fillAttribute(S_FILE_ATTRIBUTE& attribute, const struct stat& st) {
  attribute.isDir = S_ISDIR(st.st_mode);
  attribute.size = attribute.isDir ? 0 : static_cast<long long>(st.st_size);
  attribute.atime = static_cast<long long>(st.st_atim.tv_sec);
  attribute.mtime = static_cast<long long>(st.st_mtim.tv_sec);
  attribute.hidden = false;
  attribute.special = !attribute.isDir && !S_ISREG(st.st_mode);
}

// Opens the folder `name` below the open folder `parent` (or `path` when parent is null)
// without resolving the whole path again.
DirHandle openDir(DIR* parent, const char* name, const std::string& path) {
  // The root of a walk has no open parent, so it is opened by its full path.
  if (parent == nullptr) return DirHandle(opendir(path.c_str()));
  // O_DIRECTORY makes the open fail on an entry that stopped being a folder after it was checked.
  const int fd = openat(dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirHandle();
  DIR* dir = fdopendir(fd);
  // fdopendir takes over the descriptor only on success. On failure it is closed here so it does
  // not leak.
  if (dir == nullptr) ::close(fd);
  return DirHandle(dir);
}

// Calls visit(name, status) for every entry of dir except "." and ".." whose status can be
// read (links followed; dangling links and entries that vanished are passed over). Stops at
// the first non-zero result of visit. 1201 when reading the folder fails.
template <typename Visit>
int forEachEntry(DIR* dir, ErrorInfo* errorInfo, const char* function, Visit&& visit) {
  const int fd = dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on error. errno, cleared beforehand, tells the two
    // apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      return errno == 0 ? Code::kOk : COMMON_FAIL(Code::kDirOpen, function);
    }
    const char* name = entry->d_name;
    // Skips exactly "." and ".."; other dot-names such as ".a" still pass.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    struct stat st;
    // Flag 0 follows links, so a link to a folder is seen as a folder.
    if (fstatat(fd, name, &st, 0) != 0) continue;
    const int rc = visit(name, st);
    if (rc != Code::kOk) return rc;
  }
}

// Adds the sizes of the non-folder entries below the folder onto size's current value. A folder
// anywhere below that cannot be opened stops the whole sum with kDirOpen.
int dirSize(long long& size, DIR* parent, const char* name, const std::string& path,
            Visited& visited, ErrorInfo* errorInfo) {
  DirHandle dir = openDir(parent, name, path);
  if (!dir) return COMMON_FAIL(Code::kDirOpen, "getDirSize");
  return forEachEntry(
      dir.get(), errorInfo, "getDirSize", [&](const char* child, const struct stat& st) {
        if (!S_ISDIR(st.st_mode)) {
          size += static_cast<long long>(st.st_size);
          return Code::kOk;
        }
        // insert fails for a folder already seen, such as one reached through a link or a loop.
        // Such a folder is summed once, and a link cycle cannot recurse forever.
        if (!visited.insert(idOf(st)).second) return Code::kOk;
        // openDir uses the path only when parent is null. Here the child is opened by name,
        // relative to dir.
        return dirSize(size, dir.get(), child, path + "/" + child, visited, errorInfo);
      });
}

// Works like dirSize, but counts the entries that are not folders; special files count too.
int fileCount(long long& count, DIR* parent, const char* name, const std::string& path,
              Visited& visited, ErrorInfo* errorInfo) {
  DirHandle dir = openDir(parent, name, path);
  if (!dir) return COMMON_FAIL(Code::kDirOpen, "getFileCount");
  return forEachEntry(
      dir.get(), errorInfo, "getFileCount", [&](const char* child, const struct stat& st) {
        if (!S_ISDIR(st.st_mode)) {
          ++count;
          return Code::kOk;
        }
        if (!visited.insert(idOf(st)).second) return Code::kOk;
        return fileCount(count, dir.get(), child, path + "/" + child, visited, errorInfo);
      });
}

// Holds the state shared by every level of one walk: the list being filled and the caller's
// optional running totals. It also holds the cancel flag, the progress callback and the set of
// folders already walked.
struct Walk {
  FileList& list;
  bool recursive;
  // count and size may each be null; found is called only when both are set.
  long long* count;
  long long* size;
  const std::atomic<bool>* cancel;
  ErrorInfo* errorInfo;
  Visited visited;
  const std::function<void(long long, long long)>* found = nullptr;
  bool includeHidden = false;
};

// Lists the entries of one folder in readdir order. When recursive, it walks each subfolder right
// after listing it, so a folder's entry comes before its contents in the list.
int walkDir(Walk& walk, DIR* parent, const char* name, const std::string& path) {
  ErrorInfo* errorInfo = walk.errorInfo;
  DirHandle dir = openDir(parent, name, path);
  if (!dir) return COMMON_FAIL(Code::kDirOpen, "getFileList");
  const int fd = dirfd(dir.get());
  std::string childPath;
  for (;;) {
    // Cancel is checked before each entry. A cancelled walk returns kOk with whatever has been
    // listed so far.
    if (walk.cancel != nullptr && walk.cancel->load()) return Code::kOk;
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      return errno == 0 ? Code::kOk : COMMON_FAIL(Code::kDirOpen, "getFileList");
    }
    const char* child = entry->d_name;
    if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0'))) continue;
    // Dot-names are what this platform hides: listed, and marked, only when asked for.
    const bool hidden = child[0] == '.';
    // Hidden entries are skipped before fstatat, so they cost no system call and are not counted.
    if (hidden && !walk.includeHidden) continue;
    struct stat st;
    if (fstatat(fd, child, &st, 0) != 0) continue;  // dangling link, or gone meanwhile
    const bool isDir = S_ISDIR(st.st_mode);
    const bool special = !isDir && !S_ISREG(st.st_mode);
    // Folders and special files add 0 bytes, both to the totals and to their entry.
    const long long bytes = isDir || special ? 0 : static_cast<long long>(st.st_size);
    if (isDir) {
      // The totals grow before addFileData runs, so they include an entry whose add then fails.
      walk.list.addFolderCount(1);
    } else {
      walk.list.addFileCount(1);
      walk.list.addFileSize(bytes);
    }
    if (walk.count != nullptr) *walk.count += 1;
    if (walk.size != nullptr) *walk.size += bytes;
    // Progress reports the running totals after each entry, folders included.
    if (walk.found != nullptr && walk.count != nullptr && walk.size != nullptr) {
      (*walk.found)(*walk.count, *walk.size);
    }

    // One buffer is reused for every entry's path rather than building a new string each time.
    childPath.assign(path).append("/").append(child);
    FileData file;
    // Type codes: '1' is a folder, '3' is special, '2' is a regular file.
    file.setType(isDir ? '1' : special ? '3' : '2');
    file.setFilePath(childPath);
    file.setFileName(child);
    file.setFileSize(bytes);
    file.setAtime(static_cast<long long>(st.st_atim.tv_sec));
    file.setMtime(static_cast<long long>(st.st_mtim.tv_sec));
    file.setHiddenFlg(hidden);
    const int added = walk.list.addFileData(file);
    if (added != Code::kOk) {
      // The list has logged it already.
      if (errorInfo != nullptr)
        errorInfo->setErrorInfo(added, __FILE__, "getFileList", __LINE__, nullptr);
      return added;
    }

    // A folder reached again through a link is listed but not walked twice.
    if (isDir && walk.recursive && walk.visited.insert(idOf(st)).second) {
      // The folder just added is the last entry. Its index is saved because the recursive walk
      // appends more entries after it.
      const std::int32_t index = walk.list.getFileDataCount() - 1;
      const int rc = walkDir(walk, dir.get(), child, childPath);
      // Only kDirOpen is tolerated. It covers a subfolder that cannot be opened and a read error
      // inside it. Any other code, such as a failed add, ends the whole walk.
      if (rc == Code::kDirOpen) {
        // One unreadable folder must not hide its siblings: it is marked and the walk goes on.
        walk.list.getFileData(index)->setUnreadable(true);
      } else if (rc != Code::kOk) {
        return rc;
      }
    }
  }
}

}  // namespace

int Common::copy(const std::string& from, const std::string& to) {
  // Null so that COMMON_FAIL logs every failure of copy.
  ErrorInfo* errorInfo = nullptr;
  if (from.empty() || to.empty()) return COMMON_FAIL(Code::kBadArgument, "copy");
  FileHandle in(std::fopen(from.c_str(), "rb"));
  if (!in) return COMMON_FAIL(Code::kFileOpen, "copy");
  struct stat fromStat, toStat;
  // The same device and inode means from and to are one file.
  if (fstat(fileno(in.get()), &fromStat) == 0 && stat(to.c_str(), &toStat) == 0 &&
      fromStat.st_dev == toStat.st_dev && fromStat.st_ino == toStat.st_ino) {
    return Code::kOk;  // opening `to` for writing would empty the source
  }
  FileHandle out(std::fopen(to.c_str(), "wb"));
  if (!out) return COMMON_FAIL(Code::kFileOpen, "copy");
  // A 64 KiB heap block. nothrow turns an allocation failure into kNoMemory instead of an
  // exception.
  std::unique_ptr<char[]> block(new (std::nothrow) char[65536]);
  if (!block) return COMMON_FAIL(Code::kNoMemory, "copy");
  for (;;) {
    const std::size_t got = std::fread(block.get(), 1, 65536, in.get());
    // fread returns 0 both at end of file and on error; the ferror check below separates the two.
    if (got == 0) break;
    if (std::fwrite(block.get(), 1, got, out.get()) != got) {
      return COMMON_FAIL(Code::kFileWrite, "copy");
    }
  }
  if (std::ferror(in.get())) return COMMON_FAIL(Code::kFileRead, "copy");
  // release hands the file to fclose so the deleter does not close it a second time. A failed
  // close means the buffered tail may not have been written.
  if (std::fclose(out.release()) != 0) return COMMON_FAIL(Code::kFileWrite, "copy");
  return Code::kOk;
}

int Common::getFileAttribute(S_FILE_ATTRIBUTE& attribute, const std::string& path,
                             ErrorInfo* errorInfo) {
  if (path.empty()) return COMMON_FAIL(Code::kBadArgument, "getFileAttribute");
  struct stat st;
  // A missing path returns kNoSuchPath without recording it, so callers such as isDir can probe
  // quietly.
  if (stat(path.c_str(), &st) != 0) return Code::kNoSuchPath;
  fillAttribute(attribute, st);
  return Code::kOk;
}

// Adds to size rather than setting it. A folder is summed through getDirSize.
int Common::getSize(long long& size, const std::string& path, ErrorInfo* errorInfo) {
  S_FILE_ATTRIBUTE attribute;
  const int rc = getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) return rc;
  if (attribute.isDir) return getDirSize(size, path, errorInfo);
  size += attribute.size;
  return Code::kOk;
}

int Common::getFileSize(long long& size, const std::string& path, ErrorInfo* errorInfo) {
  S_FILE_ATTRIBUTE attribute;
  const int rc = getFileAttribute(attribute, path, errorInfo);
  if (rc != Code::kOk) return rc;
  size += attribute.size;
  return Code::kOk;
}

int Common::getDirSize(long long& size, const std::string& path, ErrorInfo* errorInfo) {
  if (path.empty()) return COMMON_FAIL(Code::kBadArgument, "getDirSize");
  Visited visited;
  struct stat st;
  // The root is marked visited so that a link back to it is not walked. If stat fails, the open
  // inside dirSize reports the failure.
  if (stat(path.c_str(), &st) == 0) visited.insert(idOf(st));
  return dirSize(size, nullptr, nullptr, path, visited, errorInfo);
}

int Common::getFileCount(long long& count, const std::string& path, ErrorInfo* errorInfo) {
  if (path.empty()) return COMMON_FAIL(Code::kBadArgument, "getFileCount");
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Code::kNoSuchPath;
  if (!S_ISDIR(st.st_mode)) {
    ++count;
    return Code::kOk;
  }
  // The root is marked visited for the same reason as in getDirSize.
  Visited visited{idOf(st)};
  return fileCount(count, nullptr, nullptr, path, visited, errorInfo);
}

bool Common::isDir(const std::string& path, ErrorInfo* errorInfo) {
  S_FILE_ATTRIBUTE attribute;
  return getFileAttribute(attribute, path, errorInfo) == Code::kOk && attribute.isDir;
}

// Reads up to length bytes, starting at offset, into binary. The unnamed int parameter is not
// used.
int Common::readFile(BinaryData& binary, const std::string& path, long long offset,
                     long long length, int, ErrorInfo* errorInfo) {
  if (path.empty() || offset < 0 || length < 0) {
    return COMMON_FAIL(Code::kBadArgument, "readFile");
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return COMMON_FAIL(Code::kNoSuchPath, "readFile");
  std::string bytes;
  try {
    // The buffer is sized to length up front. A length too big to allocate gives kNoMemory rather
    // than an exception.
    bytes.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return COMMON_FAIL(Code::kNoMemory, "readFile");
  } catch (const std::length_error&) {
    return COMMON_FAIL(Code::kNoMemory, "readFile");
  }
  // O_NONBLOCK: opening a FIFO would wait for a writer that may never come.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // The fstat checks the opened file itself, not the earlier stat of the path. Anything that is
  // not a regular file, such as a FIFO or a folder, gives kFileOpen.
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return COMMON_FAIL(Code::kFileOpen, "readFile");
  }
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(fd.get(), bytes.data() + got, bytes.size() - got,
                            static_cast<off_t>(offset) + static_cast<off_t>(got));
    // Example: a length of 100 at offset 0 of a 40-byte file returns 40 bytes.
    if (n == 0) break;  // end of file: a short part is no error
    if (n < 0) {
      // A pread interrupted by a signal is retried.
      if (errno == EINTR) continue;
      return COMMON_FAIL(Code::kFileRead, "readFile");
    }
    got += static_cast<std::size_t>(n);
  }
  // Shrinks the buffer to the bytes actually read.
  bytes.resize(got);
  binary.setBinary(std::move(bytes));
  return Code::kOk;
}

// mode is an fopen mode string, so "wb" replaces the file and "ab" appends to it.
int Common::writeFile(const std::string& path, const BinaryData& binary, const char* mode,
                      ErrorInfo* errorInfo) {
  if (path.empty() || mode == nullptr) return COMMON_FAIL(Code::kBadArgument, "writeFile");
  FileHandle file(std::fopen(path.c_str(), mode));
  if (!file) return COMMON_FAIL(Code::kFileOpen, "writeFile");
  const std::size_t size = binary.size();
  // An empty binary still opens the file with mode, so "wb" creates or empties it.
  if (size > 0 && std::fwrite(binary.data(), 1, size, file.get()) != size) {
    return COMMON_FAIL(Code::kFileWrite, "writeFile");
  }
  // A full disk often shows only when the buffered tail is flushed.
  if (std::fclose(file.release()) != 0) return COMMON_FAIL(Code::kFileWrite, "writeFile");
  return Code::kOk;
}

// Times are whole seconds and nanoseconds are set to 0. The two int parameters are unused.
int Common::setFileAttribute(const std::string& path, long long atime, long long mtime, int, int) {
  ErrorInfo* errorInfo = nullptr;
  if (path.empty()) return COMMON_FAIL(Code::kBadArgument, "setFileAttribute");
  // Negative times are rejected before the path is checked, and this return is not logged.
  if (atime < 0 || mtime < 0) return Code::kBadArgument;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return COMMON_FAIL(Code::kNoSuchPath, "setFileAttribute");
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(atime);
  times[0].tv_nsec = 0;
  times[1].tv_sec = static_cast<time_t>(mtime);
  times[1].tv_nsec = 0;
  // Flag 0 follows a link and sets the times of its target.
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    return COMMON_FAIL(Code::kSetTimes, "setFileAttribute");
  }
  return Code::kOk;
}

int Common::getFileList(FileList& list, const std::string& path, bool includeHidden, bool recursive,
                        ErrorInfo* errorInfo) {
  // The 0 fills the next overload's unused int parameter.
  return getFileList(list, path, includeHidden, recursive, 0, nullptr, nullptr, nullptr, errorInfo);
}

int Common::getFileList(FileList& list, const std::string& path, bool includeHidden, bool recursive,
                        int, long long* count, long long* size, const std::atomic<bool>* cancel,
                        ErrorInfo* errorInfo) {
  // nullptr becomes an empty std::function, which the next overload treats as no callback.
  return getFileList(list, path, includeHidden, recursive, count, size, cancel, nullptr, errorInfo);
}

int Common::getFileList(FileList& list, const std::string& path, bool includeHidden, bool recursive,
                        long long* count, long long* size, const std::atomic<bool>* cancel,
                        const std::function<void(long long, long long)>& found,
                        ErrorInfo* errorInfo) {
  if (path.empty()) return COMMON_FAIL(Code::kBadArgument, "getFileList");
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return COMMON_FAIL(Code::kNoSuchPath, "getFileList");
  // A path that exists but is not a folder returns kOk and adds nothing to the list.
  if (!S_ISDIR(st.st_mode)) return Code::kOk;
  // The root starts as visited, so a link back to it is listed but not walked.
  Walk walk{list,
            recursive,
            count,
            size,
            cancel,
            errorInfo,
            Visited{idOf(st)},
            found ? &found : nullptr,
            includeHidden};
  return walkDir(walk, nullptr, nullptr, path);
}
