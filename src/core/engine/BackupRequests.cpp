/*
 * Sends one entry's service requests on a request worker and reports how they ended as a
 * BackupOutcome. send chooses between folder creation and the file's parts, and only the shared
 * context links it to the run. A hard failure sets context.stop at once, so the other workers stop
 * before their next request while the run's thread learns of it later through the outcome.
 */
#include "engine/BackupRequests.h"

#include <algorithm>

#include "engine/RunCounters.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "records/BinaryData.h"
#include "serviceclient/AutobackupService.h"

namespace {

// The service's code for a refused name; it leaves the entry out instead of ending the run.
constexpr int kNameRefused = 8011;

void logFailure(ErrorInfo& errorInfo, const BackupItem& item) {
  errorInfo.setFilePath(item.path);
  errorInfo.setFileSize(item.size);
  errorInfo.setParentId(item.parentId);
  errorInfo.writeErrorLog();
}

}  // namespace

BackupOutcome BackupRequests::send(const BackupRequestContext& context, const BackupItem& item) {
  return item.folder ? createFolder(context, item) : sendFile(context, item);
}

BackupOutcome BackupRequests::createFolder(const BackupRequestContext& context,
                                           const BackupItem& item) {
  BackupOutcome outcome;
  // A folder has a single request, so cancel and stop both end it as kStopped; only a file tells
  // the cancel apart.
  if (context.stop.load() || context.cancel.load()) {
    outcome.end = BackupOutcome::End::kStopped;
    return outcome;
  }
  ErrorInfo errorInfo;
  const int rc = context.service.autobackupUpload(
      outcome.id, context.sessionId, context.autobackupId, item.parentId, item.path,
      context.fromFolder, context.includeHidden, false, &errorInfo);
  if (rc != Code::kOk) {
    logFailure(errorInfo, item);
    outcome.end =
        rc == kNameRefused ? BackupOutcome::End::kNameRefused : BackupOutcome::End::kFailed;
    outcome.code = rc;
    if (outcome.end == BackupOutcome::End::kFailed) context.stop = true;
  }
  return outcome;
}

BackupOutcome BackupRequests::sendFile(const BackupRequestContext& context,
                                       const BackupItem& item) {
  BackupOutcome outcome;
  // This is the path below the from-folder, without the separator: from-folder "/a" and path
  // "/a/b/c" give "b/c".
  const std::string relative = item.path.size() > context.fromFolder.size()
                                   ? item.path.substr(context.fromFolder.size() + 1)
                                   : std::string();
  // The count is rounded up, with at least one request for an empty file: size 5 with part size 2
  // gives 3 parts.
  const long long parts = item.size <= 0 ? 1 : (item.size + kPartSize - 1) / kPartSize;
  bool partMissed = false;
  BinaryData data;
  ErrorInfo errorInfo;
  for (long long k = 0; k < parts; ++k) {
    // Cancel is tested before stop, so a user cancel is reported as kCancelled and the entry
    // carries it.
    if (context.cancel.load()) {
      outcome.end = BackupOutcome::End::kCancelled;
      return outcome;
    }
    if (context.stop.load()) {
      outcome.end = BackupOutcome::End::kStopped;
      return outcome;
    }
    int rc = Common::readFile(data, item.path, k * kPartSize, kPartSize);
    // An unreadable part is passed over and the later parts still go out; the entry then ends as
    // kPartMissed.
    if (rc == Code::kFileOpen || rc == Code::kDirOpen) {
      partMissed = true;
      continue;
    }
    if (rc != Code::kOk) {
      outcome.end = BackupOutcome::End::kFailed;
      outcome.code = rc;
      context.stop = true;
      return outcome;
    }
    std::string fileId;
    rc = context.service.autobackupUpload(
        fileId, context.sessionId, context.autobackupId, item.parentId, k * kPartSize, item.size,
        item.name, relative, item.atime, item.mtime, item.hidden, data, &errorInfo);
    if (rc != Code::kOk) {
      logFailure(errorInfo, item);
      outcome.end =
          rc == kNameRefused ? BackupOutcome::End::kNameRefused : BackupOutcome::End::kFailed;
      outcome.code = rc;
      // The other workers start nothing more, before the run has even heard of it.
      if (outcome.end == BackupOutcome::End::kFailed) context.stop = true;
      return outcome;
    }
    ++outcome.sentParts;
    context.counters.completedFileSize += static_cast<long long>(data.getSize());
    // The value is capped at 99, so 100 comes only from the run's thread: with 4 parts the reports
    // are 25, 50, 75 and 99.
    const int percent = static_cast<int>(static_cast<double>(k + 1) * (100.0 / parts));
    context.progress(item.index, std::min(percent, 99));
  }
  if (partMissed) {
    outcome.end = BackupOutcome::End::kPartMissed;
    outcome.code = Code::kFileOpen;
  }
  return outcome;
}
