#pragma once
// Writing files through their descriptors. Header-only, so tessara-server (which does not
// link the client's core) writes its staging files the same way.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace FileWriting {

// Appends all of `content`, going on after EINTR and short writes.
inline bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Bytes before `done` go to the disk now and leave the page cache, and the range up to `end`
// starts its writeback: a large file streams through a window of about two parts instead of
// filling memory with pages nobody reads soon (on virtual machines each new page is also a slow
// first touch), and the fsync at its end has little left to do. Best effort: a file system
// without these calls just keeps its pages.
inline void writeBehind(int fd, off_t done, off_t end) {
  if (done > 0) {
    ::sync_file_range(
        fd, 0, done,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::posix_fadvise(fd, 0, done, POSIX_FADV_DONTNEED);
  }
  if (end > done) ::sync_file_range(fd, done, end - done, SYNC_FILE_RANGE_WRITE);
}

}  // namespace FileWriting
