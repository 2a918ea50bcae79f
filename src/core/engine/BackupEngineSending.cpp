// BackupEngine: sending the entries with several requests in flight.
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "engine/BackupEngine.h"
#include "engine/BackupRequests.h"
#include "engine/CancelCarrier.h"
#include "engine/RequestWorkers.h"
#include "engine/RunProgress.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/BackupFileList.h"

namespace {

constexpr int kNoSpace = 9001;      // not enough space on the service
constexpr int kBadFileTime = 1403;  // a file's time cannot be sent (before 1970)
const char* kSource = "Libs/BackupEngine";

}  // namespace

// The run's worker hands entries to the request workers and alone changes the entries, the
// reports of their statuses and the detail list; the workers only send and report parts.
// Entries go out in list order as far as their folders allow: an entry waits until its parent
// folder is created, so with one request in flight the order is the list's.
struct BackupEngine::Sending {
  enum class Folder : char { kPending, kCreated, kSkipped };
  static constexpr std::int32_t kUnknown = -1;

  Sending(BackupEngine& engine, std::int32_t entryCount)
      : e(engine),
        count(entryCount),
        context{e.s_.service,
                e.s_.sessionId,
                e.autobackupId_,
                e.fromFolder_,
                e.includeHidden_,
                e.cancel_,
                stop,
                e.counters_,
                [this](std::int32_t index, int percent) {
                  e.report(RunReport::kEntryProgress, "", index, percent);
                }},
        parentOf(static_cast<std::size_t>(count), kUnknown),
        folderState(static_cast<std::size_t>(count) + 1, Folder::kPending),
        folderId(static_cast<std::size_t>(count) + 1),
        outcomes(static_cast<std::size_t>(count)),
        started(static_cast<std::size_t>(count), false),
        workers(e.s_.parallelRequests) {
    // The from-folder takes the slot after the last entry.
    if (!e.fromFolderId_.empty()) {
      folderState[count] = Folder::kCreated;
      folderId[count] = e.fromFolderId_;
      folderIndex[e.fromFolder_] = count;
    }
  }

  BackupFileData& entry(std::int32_t i) { return *e.entries_.getBackupFileData(i); }

  // Ends the run with `rc` (the first such code wins); no further request starts.
  void end(int rc) {
    if (code == Code::kOk) code = rc;
    stop = true;
  }

  void run() {
    while (true) {
      while (const auto tag = workers.takeFinished()) apply(static_cast<std::int32_t>(*tag));
      const bool sending = !stop && !cut;
      if (sending && e.cancelled()) {
        cut = true;
        continue;
      }
      if (sending && workers.hasFreeWorker()) {
        if (!ready.empty()) {
          const std::int32_t i = ready.top();
          ready.pop();
          dispatch(i);
          continue;
        }
        if (cursor < count) {
          take(cursor++);
          continue;
        }
      }
      if (workers.busy() == 0) break;
      apply(static_cast<std::int32_t>(workers.waitFinished()));
    }
    if (cut && !cancelShown) markFirstNotStartedCancelled(e.entries_, count, started);
  }

  // The next entry in list order: settled at once, or queued until its folder exists.
  void take(std::int32_t i) {
    BackupFileData& en = entry(i);
    if (!en.getTarget()) {
      started[i] = true;
      if (en.getStatus() == '4') {
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNoDifference);
      } else {
        en.setStatus('3');
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNone);
      }
      finish(i);
      return;
    }
    const std::string& path = en.getFilePath();
    std::string parentPath;
    std::string name;
    const int rc = Common::getNameFromPath(&parentPath, name, path, "/");
    if (en.getFolderFlg()) folderIndex[path] = i;
    const auto parent = folderIndex.find(parentPath);
    if (rc != Code::kOk || parent == folderIndex.end()) {
      started[i] = true;
      en.setStatus('2');
      e.report(RunReport::kEntryStatus, "", i, RunReport::kShowUploading);
      en.setErrorStatus('9');
      if (rc != Code::kOk) return end(rc);
      Log2::writeErrorLog(kSource, "bwAutobackup_DoWork", __LINE__,
                          Error::getErrorMessage(Code::kSystem), e.s_.loginId.c_str(), "filePath",
                          path.c_str(), "fileSize", static_cast<long long>(en.getFileSize()));
      return end(Code::kSystem);
    }
    parentOf[i] = parent->second;
    if (folderState[parent->second] == Folder::kPending) {
      waiting[parent->second].push_back(i);
    } else {
      ready.push(i);
    }
  }

  // Entries waiting for folder i may go now.
  void release(std::int32_t i) {
    const auto found = waiting.find(i);
    if (found == waiting.end()) return;
    for (std::int32_t child : found->second) ready.push(child);
    waiting.erase(found);
  }

  void dispatch(std::int32_t i) {
    BackupFileData& en = entry(i);
    started[i] = true;
    en.setStatus('2');
    e.report(RunReport::kEntryStatus, "", i, RunReport::kShowUploading);
    const std::int32_t parent = parentOf[i];
    if (folderState[parent] == Folder::kSkipped) {
      // Below a folder the service refused: left out with it.
      if (en.getFolderFlg()) {
        folderState[i] = Folder::kSkipped;
        release(i);
      }
      en.setStatus('5');
      en.setErrorStatus('3');
      e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotRun, '3');
      finish(i);
      return;
    }
    if (!en.getFolderFlg() && (en.getAtime() < 0 || en.getMtime() < 0)) {
      // The service takes no time before 1970: this file is not sent, the run goes on.
      en.setErrorStatus('9');
      Log2::writeErrorLog(kSource, "bwAutobackup_DoWork", __LINE__,
                          Error::getErrorMessage(kBadFileTime), e.s_.loginId.c_str(), "filePath",
                          en.getFilePath().c_str(), "mtime", static_cast<long long>(en.getMtime()));
      e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotDone, '9');
      e.failed(kBadFileTime);
      return finish(i);
    }
    BackupItem item;
    item.index = i;
    item.folder = en.getFolderFlg();
    item.path = en.getFilePath();
    std::string parentPath;
    Common::getNameFromPath(&parentPath, item.name, item.path, "/");
    item.parentId = folderId[parent];
    item.size = en.getFileSize();
    item.atime = en.getAtime();
    item.mtime = en.getMtime();
    item.hidden = en.getHiddenFlg();
    workers.submit(static_cast<std::size_t>(i), [this, item = std::move(item)] {
      outcomes[item.index] = BackupRequests::send(context, item);
    });
  }

  // A worker is done with entry i.
  void apply(std::int32_t i) {
    BackupFileData& en = entry(i);
    BackupOutcome outcome = std::move(outcomes[i]);
    using End = BackupOutcome::End;
    switch (outcome.end) {
      case End::kDone:
        if (en.getFolderFlg()) {
          folderState[i] = Folder::kCreated;
          folderId[i] = std::move(outcome.id);
          release(i);
          if (e.unreadableFolders_.count(en.getFilePath()) != 0) {
            en.setErrorStatus('9');
            e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotDone, '9');
            e.failed(Code::kDirOpen);
            return finish(i);
          }
        }
        en.setStatus('1');
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowDone);
        return finish(i);
      case End::kNameRefused:
        // The entry (a folder: with everything below it) is left out; the run goes on.
        if (en.getFolderFlg()) {
          folderState[i] = Folder::kSkipped;
          release(i);
        }
        en.setStatus('5');
        en.setErrorStatus('3');
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotRun, '3');
        skipped = true;
        return finish(i);
      case End::kPartMissed:
        // Not on the service: "未完了", so that the next run sends it again.
        en.setStatus('2');
        en.setErrorStatus('9');
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotDone, '9');
        e.failed(outcome.code);
        return finish(i);
      case End::kCancelled:
        en.setErrorStatus('1');
        cut = true;
        cancelShown = true;
        return;
      case End::kStopped:
        if (outcome.sentParts == 0) {
          // Nothing of it went out: as an entry the run never reached.
          started[i] = false;
          en.setStatus('5');
          e.report(RunReport::kEntryStatus, "", i, RunReport::kShowWaiting);
        } else {
          e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotDone);
        }
        return;
      case End::kFailed:
        // Shown at once: with requests in flight the run may take a while to end.
        en.setErrorStatus(outcome.code == kNoSpace ? '2' : '9');
        end(outcome.code);
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotDone, en.getErrorStatus());
        return;
    }
  }

  void finish(std::int32_t i) {
    e.report(RunReport::kEntryProgress, "", i, 100);
    const int rc = e.saveDetailListIfDue();
    if (rc != Code::kOk) return end(rc);
    ++e.counters_.completedFileCount;
  }

  BackupEngine& e;
  const std::int32_t count;
  std::atomic<bool> stop{false};
  BackupRequestContext context;
  std::vector<std::int32_t> parentOf;  // a folder's entry index, count for the from-folder
  std::vector<Folder> folderState;     // per entry, and the from-folder at [count]
  std::vector<std::string> folderId;   // ids of created folders, same indices
  std::unordered_map<std::string, std::int32_t> folderIndex;            // folder path -> its index
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> waiting;  // folder -> entries
  std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> ready;
  std::vector<BackupOutcome> outcomes;  // each written by the worker that sends the entry
  std::vector<bool> started;
  std::int32_t cursor = 0;
  int code = Code::kOk;
  bool cut = false;          // cancelled: nothing more is handed out
  bool cancelShown = false;  // an entry in flight carries the cancel
  bool skipped = false;
  RequestWorkers workers;  // last: joined before everything the jobs use goes
};

int BackupEngine::sendEntries(bool& skipped, bool& cut) {
  Sending sending(*this, entries_.getBackupFileDataCount());
  sending.run();
  skipped = sending.skipped;
  cut = sending.cut;
  return sending.code;
}
