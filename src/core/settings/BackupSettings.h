#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "records/BackupFolderData.h"
#include "records/OwnedList.h"
#include "records/TextArg.h"

// "ORBBackupSettings.dat" in the account's directory: the automatic-backup timing, the
// destination folder on the service and the chosen local folders. Not locked: one owner
// (the main thread) changes it. Saves of the file are serialised across threads, and each
// keeps its place in line (see holdSavePlace), so a copy saved by a job never puts back an
// older state over a later save.
class BackupSettings {
 public:
  static constexpr const char* kFileName = "ORBBackupSettings.dat";
  static constexpr std::size_t kMaxId = 32;
  static constexpr std::size_t kMaxPath = 1024;

  static constexpr char kTimingMonthly = '1';
  static constexpr char kTimingWeekly = '2';

  // Either may be null or empty: an empty account id puts the file in the base directory,
  // an empty save directory means the working directory.
  BackupSettings(TextArg accountId, TextArg saveDirPath);

  // 0 with the defaults when there is no file; 1101 when it cannot be opened. A damaged file
  // is read from its sound ".old" copy, else moved aside with the defaults kept and 0
  // (localfiles/DamagedFile). A path failure returns its code.
  // Replaces the folders the object held.
  int load();
  // Writes the state now; with a held place, a later save of the same file already written
  // makes this one a no-op (0).
  int save();
  // Takes this object's place in line for its saves now: call it on the thread that owns the
  // settings when making a copy that a job saves later.
  void holdSavePlace();
  int getSettingsFilepath(std::string& out) const;

  // The fields and folders from the file's bytes: 0, 1002 (memory) or 1102 (damaged); on
  // failure the object holds the defaults and no folder.
  int loadFromBytes(std::string_view bytes);
  std::string toBytes() const;

  const std::string& getAccountId() const { return accountId_; }
  const std::string& getSaveDirpath() const { return saveDirPath_; }

  bool getAutoBackupFlg() const { return autoBackupFlg_; }
  void setAutoBackupFlg(bool value) { autoBackupFlg_ = value; }
  // '1' monthly, '2' weekly, 0 not chosen yet.
  char getBackupTiming() const { return backupTiming_; }
  void setBackupTiming(char value) { backupTiming_ = value; }
  std::int32_t getBackupTimingDay() const { return backupTimingDay_; }
  void setBackupTimingDay(std::int32_t value) { backupTimingDay_ = value; }
  bool getBackupTimingWeekMon() const { return week_[0]; }
  bool getBackupTimingWeekTue() const { return week_[1]; }
  bool getBackupTimingWeekWed() const { return week_[2]; }
  bool getBackupTimingWeekThu() const { return week_[3]; }
  bool getBackupTimingWeekFri() const { return week_[4]; }
  bool getBackupTimingWeekSat() const { return week_[5]; }
  bool getBackupTimingWeekSun() const { return week_[6]; }
  void setBackupTimingWeekMon(bool value) { week_[0] = value; }
  void setBackupTimingWeekTue(bool value) { week_[1] = value; }
  void setBackupTimingWeekWed(bool value) { week_[2] = value; }
  void setBackupTimingWeekThu(bool value) { week_[3] = value; }
  void setBackupTimingWeekFri(bool value) { week_[4] = value; }
  void setBackupTimingWeekSat(bool value) { week_[5] = value; }
  void setBackupTimingWeekSun(bool value) { week_[6] = value; }
  std::int32_t getBackupTimingHour() const { return backupTimingHour_; }
  void setBackupTimingHour(std::int32_t value) { backupTimingHour_ = value; }
  std::int32_t getBackupTimingMin() const { return backupTimingMin_; }
  void setBackupTimingMin(std::int32_t value) { backupTimingMin_ = value; }
  bool getHideFileBackupFlg() const { return hideFileBackupFlg_; }
  void setHideFileBackupFlg(bool value) { hideFileBackupFlg_ = value; }
  const std::string& getToFolderId() const { return toFolderId_; }
  void setToFolderId(TextArg id);  // null clears; cut at 32 bytes

  // True once the user has chosen a timing ('1' or '2').
  bool checkInitializeCompleted() const {
    return backupTiming_ == kTimingMonthly || backupTiming_ == kTimingWeekly;
  }

  std::int32_t getBackupFolderDataCount() const { return folders_.size(); }
  // Stores a copy. 0, 1001 for null, 1002 when memory runs out (logged; list unchanged).
  int addBackupFolderData(const BackupFolderData* folder);
  int addBackupFolderData(const BackupFolderData& folder) { return addBackupFolderData(&folder); }
  // Owned by this object; valid until that folder is deleted or the object reloaded.
  // Null outside [0, count).
  BackupFolderData* getBackupFolderData(std::int32_t index) const { return folders_.get(index); }
  // The first folder whose clientAutobackupId equals `clientAutobackupId`, or null.
  BackupFolderData* getBackupFolderData(std::string_view clientAutobackupId) const;
  // 0, or 1001 for an index outside [0, count). The others keep their order.
  int deleteBackupFolderData(std::int32_t index);

 private:
  void setDefaults();

  std::string accountId_;
  std::string saveDirPath_;
  bool autoBackupFlg_ = true;
  char backupTiming_ = 0;
  std::int32_t backupTimingDay_ = 0;
  bool week_[7] = {false, false, false, false, false, false, false};  // Monday first
  std::int32_t backupTimingHour_ = 0;
  std::int32_t backupTimingMin_ = 0;
  bool hideFileBackupFlg_ = true;
  std::string toFolderId_;
  OwnedList<BackupFolderData> folders_;
  std::uint64_t savePlace_ = 0;  // 0: none held, the next in line at each save
};
