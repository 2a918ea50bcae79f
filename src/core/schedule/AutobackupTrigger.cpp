/*
 * Drives the automatic backup of one account from a once-a-minute tick. tmrBackup_Tick decides
 * whether a round is due. startRound, searchBackupFolderData and completedBackup then walk the
 * backup folders one at a time through m_iExecBackupFolderIdx: each folder gets a history record
 * and a run, and the run's end callback moves on to the next folder. After the last folder, the
 * next schedule is computed. adjustAutobackupHistory closes stale running records and adds records
 * for missed runs, and execUserBackup starts a single run on request, with the same record
 * handling.
 */
#include "schedule/AutobackupTrigger.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/SharedHistoryList.h"
#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "records/BackupFolderData.h"
#include "records/HistoryData.h"
#include "runs/BackupRunGuard.h"
#include "runs/ORBBackupManagement.h"
#include "runs/RunHost.h"
#include "schedule/AutobackupNextSchedule.h"
#include "schedule/Schedule.h"
#include "settings/BackupSettings.h"

namespace {

constexpr int kMissedAutobackup = 8022;  // an automatic backup was not run

std::string fourteenDigits(const S_DATETIME& t) {
  char buffer[32];
  // The fourteen digits are four for the year, then two each for month, day, hour, minute and
  // second.
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buffer;
}

std::string fourteenDigits(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  S_DATETIME t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour,        local.tm_min,     local.tm_sec};
  return fourteenDigits(t);
}

}  // namespace

AutobackupTrigger::AutobackupTrigger(MainThread& mainThread, BackupSettings& settings,
                                     SharedHistoryList& history, ORBBackupManagement& management,
                                     RunHost* host, Clock& clock)
    : mainThread_(mainThread),
      settings_(settings),
      history_(history),
      management_(management),
      host_(host ? host : &RunHost::none()),
      clock_(clock) {}

bool AutobackupTrigger::isLeapYear(int year) { return Common::isLeapYear(year); }

int AutobackupTrigger::getLastDay(int year, int month) { return Common::getLastDay(year, month); }

void AutobackupTrigger::startMinuteWatch() {
  watching_ = true;
  lastMinute_ = static_cast<long long>(clock_.now()) / 60;
}

void AutobackupTrigger::tmrBackup_Tick() {
  const long long now = static_cast<long long>(clock_.now());
  bool missed = false;
  bool skippedDue = false;
  if (watching_) {
    // lastMinute_ moves on even while a round is going, so the minutes passed during that round
    // are never looked at again.
    skippedDue = dueSinceLastTick(now / 60, missed);
    lastMinute_ = now / 60;
  }
  // While a round is going (index 0 or more), no new round starts and no repair runs.
  if (m_iExecBackupFolderIdx >= 0) return;
  // A round that ended inside its due minute must not start again in that minute.
  const bool dueNow = Common::isAutobackupDue(&settings_, now) && now / 60 != lastRoundMinute_;
  // A due minute skipped by a late tick also starts the round, and the round is then recorded
  // under the current minute.
  if (dueNow || skippedDue) {
    lastRoundMinute_ = now / 60;
    startRound();
    return;
  }
  // The repair runs only after a gap too long to catch up, and only when no round started.
  if (!missed) return;
  bool changed = false;
  const int rc = adjustAutobackupHistory(changed);
  if (rc != Code::kOk) {
    host_->displayError(rc);
  } else if (changed) {
    host_->displayError(kMissedAutobackup);
  }
}

bool AutobackupTrigger::dueSinceLastTick(long long nowMinute, bool& missed) {
  // Skipped minutes older than the catch-up window are left to the repair (missed).
  const long long first = std::max(lastMinute_ + 1, nowMinute - kCatchUpMinutes);
  missed = lastMinute_ + 1 < first;
  for (long long minute = first; minute < nowMinute; ++minute) {
    if (Common::isAutobackupDue(&settings_, minute * 60)) return true;
  }
  return false;
}

void AutobackupTrigger::startRound() {
  m_iExecBackupFolderIdx = 0;
  searchBackupFolderData();
}

void AutobackupTrigger::failPreparation(int code) {
  host_->displayError(code);
  // Back to idle, so that the next due time starts a new round.
  m_iExecBackupFolderIdx = -1;
}

void AutobackupTrigger::searchBackupFolderData() {
  // Idle (-1) and cancelled (-2) stop here. After cancelAutobackup, the ending run's
  // completedBackup turns -2 into -1, so the round ends and the trigger is idle again.
  if (m_iExecBackupFolderIdx < 0) return;
  if (m_iExecBackupFolderIdx >= settings_.getBackupFolderDataCount()) {
    m_iExecBackupFolderIdx = -1;
    int rc = Common::makeAutobackupNextSchedule(&settings_, static_cast<long long>(clock_.now()));
    if (rc != Code::kOk) host_->displayError(rc);
    return;
  }

  const std::string now = fourteenDigits(clock_.now());
  BackupFolderData* folder = settings_.getBackupFolderData(m_iExecBackupFolderIdx);
  // A folder's run starts only when the guard answers '0'. Otherwise its record is added with
  // status '3', no new id is saved, and the round moves straight on to the next folder.
  const bool mayStart =
      BackupRunGuard::folderAnswer(*folder, BackupRunGuard::answerOf(management_)) == '0';
  HistoryData* record = nullptr;
  int rc = addRunRecord(settings_, history_, *folder, now, mayStart, '1', record);
  if (rc != Code::kOk) return failPreparation(rc);

  if (!mayStart) {
    completedBackup();
    return;
  }
  // The end callback may arrive after the trigger is gone; the weak pointer then turns it into a
  // no-op.
  std::weak_ptr<int> alive = alive_;
  rc = management_.execBackup(record, '1', [this, alive](ORBBackupState2WindowController& run) {
    if (alive.expired()) return;
    reportEnded(run.getHistoryData());
    completedBackup();
  });
  if (rc != Code::kOk) {
    history_.update([&](HistoryList&) {
      record->setStatus('2');
      record->setErrorStatus('9');
    });
    host_->displayError(rc);
    // The host hears of this failed folder in the same way as of any other ended run of the round.
    reportEnded(record);
    // The round goes on with the next folder once this turn of the main thread is over.
    mainThread_.post([this, alive] {
      if (!alive.expired()) completedBackup();
    });
  }
}

int AutobackupTrigger::addRunRecord(BackupSettings& settings, SharedHistoryList& history,
                                    BackupFolderData& folder, const std::string& now, bool mayStart,
                                    char execMode, HistoryData*& record) {
  std::string id;
  // The new id always goes into the record. It is stored in the folder, and the settings saved,
  // only for a run that starts, and a failed save returns before any record is added.
  folder.makeClientAutobackupId(id);
  if (mayStart) {
    folder.setClientAutobackupId(id);
    int rc = settings.save();
    if (rc != Code::kOk) return rc;
  }
  HistoryData entry;
  entry.setStartAt(now);
  entry.setFromFolder(folder.getFolderPath());
  entry.setFromFileId(folder.getAddDate());
  entry.setFromFolderFlg('1');
  entry.setToFileId(settings.getToFolderId());
  entry.setFileCount(0);
  entry.setFileSize(0);
  entry.setStatus(mayStart ? '0' : '3');
  entry.setExecMode(execMode);
  entry.setClientAutobackupId(id);
  int added = Code::kOk;
  int rc = history.update([&](HistoryList& list) {
    added = list.addHistoryData(entry, HistoryList::kAtHead);
    // The record is added at the head, so it is entry 0; `record` stays null when the add fails.
    if (added == Code::kOk) record = list.getHistoryData(0);
  });
  return added != Code::kOk ? added : rc;
}

int AutobackupTrigger::execUserBackup(
    std::int32_t folderIndex, std::function<void(ORBBackupState2WindowController&)> completed) {
  return execUserBackup(settings_, history_, management_, clock_.now(), folderIndex,
                        std::move(completed));
}

int AutobackupTrigger::execUserBackup(
    BackupSettings& settings, SharedHistoryList& history, ORBBackupManagement& management,
    std::time_t now, std::int32_t folderIndex,
    std::function<void(ORBBackupState2WindowController&)> completed) {
  BackupFolderData* folder = settings.getBackupFolderData(folderIndex);
  if (!folder) {
    Log::writeErrorLog(__FILE__, "execUserBackup", __LINE__, Error::getErrorMessage(9999));
    return 9999;
  }
  if (BackupRunGuard::anyFolderRunning(settings, BackupRunGuard::answerOf(management))) {
    return BackupRunGuard::kUserRunRefused;
  }
  HistoryData* record = nullptr;
  int rc = addRunRecord(settings, history, *folder, fourteenDigits(now), true, '2', record);
  if (rc != Code::kOk) return rc;
  rc = management.execBackup(record, '2', std::move(completed));
  if (rc != Code::kOk) {
    history.update([&](HistoryList&) {
      record->setStatus('2');
      record->setErrorStatus('9');
    });
  }
  return rc;
}

void AutobackupTrigger::reportEnded(const HistoryData* record) {
  if (record == nullptr) return;
  HistoryData ended;
  // The record is copied while the history is read, so the host gets a snapshot that stays valid
  // after the list changes.
  history_.read([&](const HistoryList&) { ended = *record; });
  host_->autobackupEnded(ended);
}

void AutobackupTrigger::completedBackup() {
  ++m_iExecBackupFolderIdx;
  searchBackupFolderData();
}

int AutobackupTrigger::adjustAutobackupHistory(bool& changed) {
  changed = false;
  const std::time_t now = clock_.now();

  history_.change([&](HistoryList& list) {
    for (std::int32_t i = 0; i < list.getHistoryDataCount(); ++i) {
      HistoryData* entry = list.getHistoryData(i);
      // Only records still marked running are looked at, and of those, only records whose id the
      // run management no longer answers '0' for are closed.
      if (entry->getStatus() != '0') continue;
      if (management_.checkExecBackup(entry->getClientAutobackupId()) != '0') continue;
      // Without an end time the run counts as not completed ('2' with '9'); with one it counts as
      // done ('1').
      if (entry->getEndAt().empty()) {
        entry->setStatus('2');
        entry->setErrorStatus('9');
      } else {
        entry->setStatus('1');
      }
      changed = true;
    }
  });

  AutobackupNextSchedule schedule(settings_.getAccountId(), settings_.getSaveDirpath());
  int rc = schedule.load();
  if (rc != Code::kOk) return rc;

  // Missed runs are looked for only when the saved due time has passed and the saved flag has
  // automatic backup on.
  if (static_cast<long long>(now) >= schedule.getScheduleTime() && schedule.getAutoBackupFlg()) {
    S_DATETIME last;
    rc = Common::getLastTimeAutobackupDatetime(last, S_AUTOBACKUP_TIMING::fromSettings(settings_),
                                               static_cast<long long>(now));
    if (rc != Code::kOk) return rc;
    const long long lastTime = Common::getLocalTime(last);
    const std::string lastText = fourteenDigits(last);

    history_.change([&](HistoryList& list) {
      for (std::int32_t f = 0; f < schedule.getBackupFolderDataCount(); ++f) {
        const BackupFolderData* folder = schedule.getBackupFolderData(f);
        bool present = false;
        for (std::int32_t i = 0; i < list.getHistoryDataCount() && !present; ++i) {
          const HistoryData* entry = list.getHistoryData(i);
          // An automatic record of this folder that started at or after the last due time means
          // that run took place.
          present = entry->getExecMode() == '1' && entry->getStartAtToTimeT() >= lastTime &&
                    entry->getFromFolder() == folder->getFolderPath();
        }
        if (present) continue;
        std::string id;
        folder->makeClientAutobackupId(id);
        HistoryData missed;
        // The missed run is stamped with the last due time and gets status '3', which is shown as
        // 未実行.
        missed.setStartAt(lastText);
        missed.setFromFolder(folder->getFolderPath());
        missed.setFromFolderFlg('1');
        missed.setFileCount(0);
        missed.setFileSize(0);
        missed.setStatus('3');
        missed.setExecMode('1');
        missed.setClientAutobackupId(id);
        if (list.addHistoryData(missed, HistoryList::kAtHead) == Code::kOk) changed = true;
      }
    });
  }

  if (changed) {
    // The history is saved only when it changed, and a failed save returns before the new schedule
    // is made.
    rc = history_.save();
    if (rc != Code::kOk) return rc;
  }
  // Whether or not anything changed, the next schedule is computed from now.
  return Common::makeAutobackupNextSchedule(&settings_, static_cast<long long>(now));
}
