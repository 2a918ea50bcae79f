#include "engine/RestoreParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/RunCounters.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/BinaryData.h"
#include "serviceclient/AutobackupService.h"

namespace {

const char* kSource = "Libs/RestoreEngine";

bool writeAt(int fd, std::string_view bytes, long long offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// As FileWriting::writeBehind, for parts that arrive in any order: the writeback of this part
// starts, and the part two before it is waited for and leaves the page cache, so a large file
// streams through a window of about two parts per worker instead of filling memory.
void writeBehind(int fd, long long part, long long bytes) {
  const auto size = static_cast<off_t>(RestoreFile::kPartSize);
  ::sync_file_range(fd, static_cast<off_t>(part) * size, static_cast<off_t>(bytes),
                    SYNC_FILE_RANGE_WRITE);
  if (part >= 2) {
    const off_t old = static_cast<off_t>(part - 2) * size;
    ::sync_file_range(
        fd, old, size,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::posix_fadvise(fd, old, size, POSIX_FADV_DONTNEED);
  }
}

}  // namespace

RestorePartOutcome RestoreParts::fetch(const RestorePartContext& context, RestoreFile& file,
                                       long long part) {
  RestorePartOutcome outcome;
  const long long offset = part * RestoreFile::kPartSize;
  if (context.cancel.load() || context.stop.load()) {
    outcome.end = RestorePartOutcome::End::kStopped;
  } else {
    BinaryData data;
    const int rc = context.service.autobackupDownload(
        data, context.sessionId, offset, RestoreFile::kPartSize, file.fileId, context.targetDate);
    // Every part but the last is whole, and the last ends the listed size exactly: a part
    // short, empty or too long is never written as the file.
    const long long expected = std::min(RestoreFile::kPartSize, file.size - offset);
    outcome.received = static_cast<long long>(data.size());
    if (rc != Code::kOk) {
      outcome.end = RestorePartOutcome::End::kFailed;
      outcome.code = rc;
      context.stop = true;
    } else if (outcome.received != expected) {
      Log2::writeErrorLog(kSource, "bwRestore_DoWork", __LINE__,
                          Error::getErrorMessage(Code::kSystem), context.loginId.c_str(),
                          "fileRelativePath", file.relativePath.c_str(), "offset", offset,
                          "received", outcome.received);
      outcome.end = RestorePartOutcome::End::kWrongSize;
    } else if (!writeAt(file.file.get(), data.view(), offset)) {
      TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kFileWrite);
      outcome.end = RestorePartOutcome::End::kFailed;
      outcome.code = Code::kFileWrite;
      context.stop = true;
    } else {
      if (file.parts > 1) writeBehind(file.file.get(), part, outcome.received);
      context.counters.completedFileSize += outcome.received;
    }
  }
  if (outcome.end != RestorePartOutcome::End::kWritten) file.incomplete = true;
  // The last part to come back finishes the file, unless one was not written.
  if (file.remaining.fetch_sub(1) == 1 && !file.incomplete.load()) {
    outcome.finished = true;
    outcome.finishCode = finish(context, file);
  }
  return outcome;
}

int RestoreParts::finish(const RestorePartContext& context, RestoreFile& file) {
  const timespec times[2] = {{static_cast<time_t>(file.atime), 0},
                             {static_cast<time_t>(file.mtime), 0}};
  if (::futimens(file.file.get(), times) != 0) {
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kSetTimes);
    return Code::kSetTimes;
  }
  if (::fsync(file.file.get()) != 0 || file.file.close() != 0) {
    TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kFileWrite);
    return Code::kFileWrite;
  }
  // rename replaces the old file in one step: there is never a moment without it.
  if (::renameat(file.folder.get(), file.temporary.c_str(), file.folder.get(), file.name.c_str()) !=
      0) {
    Log2::writeErrorLog(kSource, "bwRestore_DoWork", __LINE__,
                        Error::getErrorMessage(Code::kFileRename), context.loginId.c_str(),
                        "tmppath", file.temporary.c_str(), "filepath", file.relativePath.c_str());
    return Code::kFileRename;
  }
  return Code::kOk;
}
