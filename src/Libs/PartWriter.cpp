#include "Libs/PartWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What came before `done` goes to the disk and leaves the page cache, and the part up to `end`
// starts its writeback: a large file streams through a window of about two parts, and the
// fsync at its end has little left to do. Pages nobody reads soon are not kept.
void writeBehind(int fd, off_t done, off_t end) {
  if (done > 0) {
    ::sync_file_range(
        fd, 0, done,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::posix_fadvise(fd, 0, done, POSIX_FADV_DONTNEED);
  }
  if (end > done) ::sync_file_range(fd, done, end - done, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

PartWriter::~PartWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PartWriter::writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool PartWriter::hand(int fd, BinaryData&& part) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_; });
  if (failed_) return false;
  part_ = std::move(part);
  fd_ = fd;
  pending_ = true;
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool PartWriter::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_; });
  const bool ok = !failed_;
  failed_ = false;
  written_ = 0;
  return ok;
}

void PartWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return pending_ || stopping_; });
    if (!pending_) return;  // stopping, nothing left to write
    bool ok = false;
    {
      const BinaryData part = std::move(part_);
      const int fd = fd_;
      lock.unlock();
      ok = writeAll(fd, part.data(), part.size());
      if (ok) {
        const auto end = written_ + static_cast<off_t>(part.size());
        writeBehind(fd, written_, end);
        written_ = end;
      }
    }
    lock.lock();
    if (!ok) failed_ = true;
    pending_ = false;
    changed_.notify_all();
  }
}
