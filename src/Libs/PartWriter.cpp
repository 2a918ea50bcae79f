#include "Libs/PartWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
      // Starts the disk writing now, so the fsync at the end of the file has little left.
      if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    lock.lock();
    if (!ok) failed_ = true;
    pending_ = false;
    changed_.notify_all();
  }
}
