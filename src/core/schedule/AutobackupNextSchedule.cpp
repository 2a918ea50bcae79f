/*
 * Keeps the next automatic-backup due time, together with the flag and folder list it was computed
 * from, as one binary file in the account's settings directory. toBytes and loadFromBytes share
 * one layout: the flag, then year, month, day, hour and minute, the folder count, and a path and
 * an add date for each folder. load and save find the file through getSettingsFilepath and go
 * through SafeSave. load leaves the setDefaults values in place for a missing or damaged file.
 */
#include "schedule/AutobackupNextSchedule.h"

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"
#include "schedule/Schedule.h"

// The account id is cut to 32 characters and the directory path to 1024.
AutobackupNextSchedule::AutobackupNextSchedule(TextArg accountId, TextArg saveDirPath)
    : accountId_(accountId.view().substr(0, kMaxId)),
      saveDirPath_(saveDirPath.view().substr(0, kMaxPath)) {}

void AutobackupNextSchedule::setDefaults() {
  autoBackupFlg_ = true;
  year_ = month_ = day_ = hour_ = minute_ = 0;
  folders_.clear();
}

int AutobackupNextSchedule::getSettingsFilepath(std::string& out) const {
  return ::getSettingsFilepath(out, saveDirPath_, accountId_, true, kFileName,
                               "getSettingsFilepath");
}

int AutobackupNextSchedule::addBackupFolderData(const BackupFolderData* folder) {
  if (!folder) return Code::kBadArgument;
  // Only the path and add date are carried over into a fresh folder record.
  BackupFolderData kept;
  kept.setFolderPath(folder->getFolderPath());
  kept.setAddDate(folder->getAddDate());
  const int rc = folders_.add(&kept);
  if (rc == Code::kNoMemory) TESSARA_LOG_ERROR("addBackupFolderData", rc);
  return rc;
}

long long AutobackupNextSchedule::getScheduleTime() const {
  return Common::getLocalTime(S_DATETIME{year_, month_, day_, hour_, minute_, 0});
}

std::string AutobackupNextSchedule::toBytes() const {
  ByteWriter writer;
  writer.writeFlag(autoBackupFlg_);
  writer.writeInt32(year_);
  writer.writeInt32(month_);
  writer.writeInt32(day_);
  writer.writeInt32(hour_);
  writer.writeInt32(minute_);
  writer.writeInt32(folders_.size());
  for (std::int32_t i = 0; i < folders_.size(); ++i) {
    const BackupFolderData* folder = folders_.get(i);
    writer.writeText(folder->getFolderPath());
    writer.writeText(folder->getAddDate());
  }
  return writer.data();
}

int AutobackupNextSchedule::loadFromBytes(std::string_view bytes) {
  // The defaults are set first, so every early return leaves the fields as for a missing file.
  setDefaults();
  ByteReader reader(bytes);
  bool flag = true;
  std::int32_t fields[5] = {};
  std::int32_t count = 0;
  bool ok = reader.readFlag(flag);
  // Once a read fails, ok stays false and the remaining reads are skipped.
  for (auto& field : fields) ok = ok && reader.readInt32(field);
  ok = ok && reader.readInt32(count);
  // Each entry takes at least its two 4-byte lengths: a larger count is damage, not a reason
  // to reserve memory.
  ok = ok && count >= 0 && static_cast<std::size_t>(count) <= reader.remaining() / 8;
  // Entries go into a local list, and the fields are assigned only after every read has succeeded,
  // so a damaged file never leaves a half-read list. For example, 100 bytes left after the count
  // admit at most 12 entries.
  OwnedList<BackupFolderData> folders;
  for (std::int32_t i = 0; ok && i < count; ++i) {
    std::string path;
    std::string addDate;
    ok = reader.readText(path, ByteReader::kMaxPathText) && reader.readText(addDate);
    if (!ok) break;
    BackupFolderData folder;
    folder.setFolderPath(path);
    folder.setAddDate(addDate);
    const int rc = folders.add(&folder);
    if (rc != Code::kOk) {
      TESSARA_LOG_ERROR("load", rc);
      return rc;
    }
  }
  if (!ok) return Code::kFileRead;
  autoBackupFlg_ = flag;
  year_ = fields[0];
  month_ = fields[1];
  day_ = fields[2];
  hour_ = fields[3];
  minute_ = fields[4];
  folders_ = std::move(folders);
  return Code::kOk;
}

int AutobackupNextSchedule::load() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;
  std::string bytes;
  rc = SafeSave::readAll(SafeSave::pathForLoad(path), bytes);
  // A missing file is not an error: the object gets the defaults and 0 is returned.
  if (rc == Code::kNoSuchPath) {
    setDefaults();
    return Code::kOk;
  }
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", rc);
    return rc;
  }
  rc = loadFromBytes(bytes);
  if (rc == Code::kFileRead) {
    // Refusing a damaged file would fail every login; read it as a missing one instead.
    TESSARA_LOG_ERROR("load", rc);
    return Code::kOk;
  }
  return rc;
}

int AutobackupNextSchedule::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;
  // The whole file is rewritten from toBytes on each save.
  return SafeSave::save(path, toBytes());
}
