#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/BackupFolderData.h"
#include "records/OwnedList.h"
#include "records/TextArg.h"

// "ORBAutobackupNextSchedule.dat" in the account's directory: the next due time of the
// automatic backup (local time, seconds 0) and the automatic-backup flag and backup folders
// (path and add date only) as they were when it was computed. Not locked: one owner at a time.
class AutobackupNextSchedule {
 public:
  static constexpr const char* kFileName = "ORBAutobackupNextSchedule.dat";
  static constexpr std::size_t kMaxId = 32;
  static constexpr std::size_t kMaxPath = 1024;

  // Either may be null or empty: an empty account id puts the file in the base directory, an
  // empty save directory means the working directory.
  AutobackupNextSchedule(TextArg accountId, TextArg saveDirPath);

  // A missing file reads as automatic backup on, due long ago (all numbers 0), no folders; so
  // does a damaged one (logged with 1102), so that login can go on and the next computed
  // schedule replaces it. 1101 when the file cannot be read; a path failure returns its code.
  int load();
  // Through the backup-and-replace save: 0, 1101, 1103, 1104, 1105, or a path code (1203).
  int save();
  int getSettingsFilepath(std::string& out) const;

  // 0, or 1102 (fields as for a missing file) for a damaged layout.
  int loadFromBytes(std::string_view bytes);
  std::string toBytes() const;

  // Seconds since 1970 of the stored due time in the process's local time zone; a time inside
  // a skipped hour is moved forward by the gap, the earlier of a repeated hour is taken.
  long long getScheduleTime() const;

  const std::string& getAccountId() const { return accountId_; }
  const std::string& getSaveDirpath() const { return saveDirPath_; }
  bool getAutoBackupFlg() const { return autoBackupFlg_; }
  void setAutoBackupFlg(bool value) { autoBackupFlg_ = value; }
  std::int32_t getBackupTimingYear() const { return year_; }
  void setBackupTimingYear(std::int32_t value) { year_ = value; }
  std::int32_t getBackupTimingMonth() const { return month_; }
  void setBackupTimingMonth(std::int32_t value) { month_ = value; }
  std::int32_t getBackupTimingDay() const { return day_; }
  void setBackupTimingDay(std::int32_t value) { day_ = value; }
  std::int32_t getBackupTimingHour() const { return hour_; }
  void setBackupTimingHour(std::int32_t value) { hour_ = value; }
  std::int32_t getBackupTimingMin() const { return minute_; }
  void setBackupTimingMin(std::int32_t value) { minute_ = value; }

  std::int32_t getBackupFolderDataCount() const { return folders_.size(); }
  // Stores a copy of the folder path and add date. 0, 1001 for null, 1002 (logged) when
  // memory runs out.
  int addBackupFolderData(const BackupFolderData* folder);
  int addBackupFolderData(const BackupFolderData& folder) { return addBackupFolderData(&folder); }
  // Owned by this object; null outside [0, count).
  BackupFolderData* getBackupFolderData(std::int32_t index) const { return folders_.get(index); }

 private:
  void setDefaults();

  std::string accountId_;
  std::string saveDirPath_;
  bool autoBackupFlg_ = true;
  std::int32_t year_ = 0;
  std::int32_t month_ = 0;
  std::int32_t day_ = 0;
  std::int32_t hour_ = 0;
  std::int32_t minute_ = 0;
  OwnedList<BackupFolderData> folders_;
};
