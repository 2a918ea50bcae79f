/*
 * Implements a one-slot handoff under one mutex and one condition variable. hand() fills the slot
 * and starts the worker thread on first use. work() writes the part outside the lock, then clears
 * pending_. drain() waits for an empty slot and resets the failure flag and the offset for the
 * next file.
 */
#include "engine/PartWriter.h"

#include "platform/FileWriting.h"

// stopping_ is set under the lock, so the worker cannot miss it. A part already pending is still
// written before the worker returns.
PartWriter::~PartWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PartWriter::hand(int fd, BinaryData&& part) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pending_; });
  // failed_ stays set until drain(), so every hand() after a failed write refuses its part.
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
  // Safe to reset here: with pending_ false, the worker is not touching written_.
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
      ok = FileWriting::writeAll(fd, part.view());
      if (ok) {
        const auto end = written_ + static_cast<off_t>(part.size());
        FileWriting::writeBehind(fd, written_, end);
        written_ = end;
      }
    }
    lock.lock();
    if (!ok) failed_ = true;
    pending_ = false;
    changed_.notify_all();
  }
}
