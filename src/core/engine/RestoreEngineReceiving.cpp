// RestoreEngine: downloading the entries with several requests in flight.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/CancelCarrier.h"
#include "engine/RequestWorkers.h"
#include "engine/RestoreEngine.h"
#include "engine/RestoreParts.h"
#include "engine/RestorePath.h"
#include "engine/RunProgress.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/BackupFileList.h"

namespace {

constexpr int kTemporaryNameTries = 10;

}  // namespace

// The run's worker prepares each entry in list order (folders, the temporary file) and hands
// its parts to the request workers, which download and write them; it alone changes the
// entries, reports and saves the detail list. With one request in flight the parts go in the
// list's order, one file after the other.
struct RestoreEngine::Receiving {
  struct Job {
    std::shared_ptr<RestoreFile> file;
    long long part = 0;
    RestorePartOutcome outcome;
  };
  // A file whose parts are not all handed out; they go in order.
  struct Queued {
    std::shared_ptr<RestoreFile> file;
    long long part = 0;  // the next to hand out
  };
  // A file with parts out, until it is settled and every worker is done with it.
  struct Open {
    long long handedOut = 0;
    long long back = 0;  // parts whose workers are done
    long long written = 0;
    bool settled = false;  // in place, refused or failed
  };

  Receiving(RestoreEngine& engine, std::int32_t entryCount)
      : e(engine),
        count(entryCount),
        context{e.s_.service, e.s_.sessionId, e.targetDate_, e.s_.loginId,
                e.cancel_,    stop,           e.counters_},
        started(static_cast<std::size_t>(count), false),
        workers(e.s_.parallelRequests) {}

  BackupFileData& entry(std::int32_t i) { return *e.entries_.getBackupFileData(i); }

  void end(int rc) {
    if (code == Code::kOk) code = rc;
    stop = true;
  }

  void run() {
    while (true) {
      while (const auto tag = workers.takeFinished()) apply(*tag);
      const bool receiving = !stop && !cut;
      if (receiving && e.cancelled()) {
        cut = true;
        continue;
      }
      if (receiving && workers.hasFreeWorker()) {
        if (!pending.empty()) {
          handOut();
          continue;
        }
        if (cursor < count) {
          take(cursor++);
          continue;
        }
      }
      if (workers.busy() == 0) break;
      apply(workers.waitFinished());
    }
    // Files whose parts did not all arrive keep "未完了"; with the cancel, "(中断)".
    for (const auto& [i, open] : files) {
      if (open.settled) continue;
      if (cut) {
        entry(i).setErrorStatus('1');
        cancelShown = true;
      } else {
        e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNotDone);
      }
    }
    if (cut && !cancelShown) markFirstNotStartedCancelled(e.entries_, count, started);
  }

  // The next entry in list order: a folder is made here, a file's parts are queued.
  void take(std::int32_t i) {
    BackupFileData& en = entry(i);
    started[i] = true;
    if (!e.notExistDownload_ && !en.getTarget()) {
      en.setStatus('3');
      e.report(RunReport::kEntryStatus, "", i, RunReport::kShowNone);
      return finish(i);
    }
    en.setStatus('2');
    en.setTarget(true);
    e.report(RunReport::kEntryStatus, "", i, RunReport::kShowRestoring);

    std::vector<std::string> components;
    if (!RestorePath::split(en.getFileRelativePath(), components)) {
      e.refuse(i, en, "fileRelativePath");
      return finish(i);
    }
    // Every step below goes from a descriptor of the folder above it and never follows a
    // link, so a link already in the destination cannot lead a write outside it.
    UniqueFd folder(::open(e.toFolder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
      en.setErrorStatus('9');
      TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kDirCreate);
      return end(Code::kDirCreate);
    }
    const std::size_t folders = en.getFolderFlg() ? components.size() : components.size() - 1;
    for (std::size_t c = 0; c < folders; ++c) {
      int next = -1;
      const RestorePath::Open opened = RestorePath::openFolder(folder.get(), components[c], next);
      if (opened == RestorePath::Open::kLink) {
        e.refuse(i, en, "symlinkInDestination");
        return finish(i);
      }
      if (opened != RestorePath::Open::kOk) {
        en.setErrorStatus('9');
        TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kDirCreate);
        return end(Code::kDirCreate);
      }
      folder.reset(next);
    }
    if (en.getFolderFlg()) {
      if (!setTimes(folder.get(), en)) {
        en.setErrorStatus('9');
        TESSARA_LOG_ERROR("bwRestore_DoWork", Code::kSetTimes);
        return end(Code::kSetTimes);
      }
      return done(i);
    }
    if (RestorePath::isLink(folder.get(), components.back())) {
      e.refuse(i, en, "symlinkInDestination");
      return finish(i);
    }
    openFile(i, en, std::move(folder), components.back());
  }

  void openFile(std::int32_t i, BackupFileData& en, UniqueFd folder, const std::string& name) {
    // A name of our own beside the destination; O_EXCL never follows or reuses what is there.
    auto file = std::make_shared<RestoreFile>();
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryNameTries && fd < 0; ++attempt) {
      file->temporary = RestorePath::temporaryName(name, std::time(nullptr), attempt);
      fd = ::openat(folder.get(), file->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      en.setErrorStatus('9');
      const int rc = errno == EEXIST ? Code::kFileName : Code::kFileOpen;
      TESSARA_LOG_ERROR("bwRestore_DoWork", rc);
      return end(rc);
    }
    file->index = i;
    file->folder = std::move(folder);
    file->file.reset(fd);
    file->name = name;
    file->fileId = en.getFileId();
    file->relativePath = en.getFileRelativePath();
    file->size = std::max<long long>(0, en.getFileSize());
    file->atime = en.getAtime();
    file->mtime = en.getMtime();
    file->parts =
        file->size <= 0 ? 1 : (file->size + RestoreFile::kPartSize - 1) / RestoreFile::kPartSize;
    file->remaining = file->parts;
    files[i] = Open{};
    pending.push_back({std::move(file), 0});
  }

  void handOut() {
    Queued& next = pending.front();
    auto job = std::make_unique<Job>(Job{next.file, next.part++, {}});
    if (next.part == next.file->parts) pending.pop_front();
    ++files[job->file->index].handedOut;
    Job* running = job.get();
    const std::size_t tag = nextTag++;
    jobs[tag] = std::move(job);
    workers.submit(tag, [this, running] {
      running->outcome = RestoreParts::fetch(context, *running->file, running->part);
    });
  }

  // A worker is done with a part.
  void apply(std::size_t tag) {
    const auto found = jobs.find(tag);
    const std::unique_ptr<Job> job = std::move(found->second);
    jobs.erase(found);
    const std::int32_t i = job->file->index;
    const long long parts = job->file->parts;
    Open& open = files[i];
    ++open.back;
    settle(i, open, job->outcome, parts);
    if (open.settled && open.back == open.handedOut) files.erase(i);
  }

  void settle(std::int32_t i, Open& open, const RestorePartOutcome& outcome, long long parts) {
    BackupFileData& en = entry(i);
    using End = RestorePartOutcome::End;
    if (outcome.end == End::kWritten) {
      ++open.written;
      e.report(RunReport::kEntryProgress, "", i,
               static_cast<int>(std::min<long long>(99, open.written * 100 / parts)));
    }
    if (open.settled) return;
    if (outcome.end == End::kWrongSize) {
      open.settled = true;
      e.refuse(i, en, "partSize");
      // Its parts not yet out stay home.
      std::erase_if(pending, [i](const Queued& q) { return q.file->index == i; });
      return finish(i);
    }
    if (outcome.end == End::kFailed) {
      open.settled = true;
      en.setErrorStatus('9');
      return end(outcome.code);
    }
    if (outcome.finished) {
      open.settled = true;
      if (outcome.finishCode != Code::kOk) {
        en.setErrorStatus('9');
        return end(outcome.finishCode);
      }
      done(i);
    }
  }

  void done(std::int32_t i) {
    entry(i).setStatus('1');
    e.report(RunReport::kEntryStatus, "", i, RunReport::kShowDone);
    finish(i);
  }

  void finish(std::int32_t i) {
    e.report(RunReport::kEntryProgress, "", i, 100);
    const int rc = e.saveDetailListIfDue();
    if (rc != Code::kOk) return end(rc);
    ++e.counters_.completedFileCount;
  }

  RestoreEngine& e;
  const std::int32_t count;
  std::atomic<bool> stop{false};
  RestorePartContext context;
  std::deque<Queued> pending;                        // files with parts not handed out yet
  std::map<std::size_t, std::unique_ptr<Job>> jobs;  // handed out, by tag
  std::map<std::int32_t, Open> files;                // files with parts out, by entry
  std::vector<bool> started;
  std::size_t nextTag = 0;
  std::int32_t cursor = 0;
  int code = Code::kOk;
  bool cut = false;
  bool cancelShown = false;
  RequestWorkers workers;  // last: joined before everything the jobs use goes
};

int RestoreEngine::receiveEntries(bool& cut) {
  Receiving receiving(*this, entries_.getBackupFileDataCount());
  receiving.run();
  cut = receiving.cut;
  return receiving.code;
}
