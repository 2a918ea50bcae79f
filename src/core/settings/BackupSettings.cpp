/*
 * Holds one account's automatic-backup settings as a fixed run of fields followed by a counted
 * list of folders. load feeds the file through DamagedFile to loadFromBytes, and save writes
 * toBytes through SafeSave. A process-wide counter hands out save places, and a per-path map
 * remembers the last place written. A save carrying an older place is skipped instead of
 * overwriting newer contents.
 */
#include "settings/BackupSettings.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/DamagedFile.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"

// Both texts are cut to their byte limits here, so the file path is always built from the cut
// values.
BackupSettings::BackupSettings(TextArg accountId, TextArg saveDirPath)
    : accountId_(accountId.view().substr(0, kMaxId)),
      saveDirPath_(saveDirPath.view().substr(0, kMaxPath)) {}

int BackupSettings::getSettingsFilepath(std::string& out) const {
  return ::getSettingsFilepath(out, saveDirPath_, accountId_, true, kFileName,
                               "getSettingsFilepath");
}

void BackupSettings::setToFolderId(TextArg id) { toFolderId_.assign(id.view().substr(0, kMaxId)); }

void BackupSettings::setDefaults() {
  autoBackupFlg_ = true;
  backupTiming_ = 0;
  backupTimingDay_ = 0;
  for (bool& day : week_) day = false;
  backupTimingHour_ = 0;
  backupTimingMin_ = 0;
  hideFileBackupFlg_ = true;
  toFolderId_.clear();
  folders_.clear();
}

int BackupSettings::addBackupFolderData(const BackupFolderData* folder) {
  if (!folder) {
    TESSARA_LOG_ERROR("addBackupFolderData", Code::kBadArgument);
    return Code::kBadArgument;
  }
  const int rc = folders_.add(folder);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addBackupFolderData", rc);
  return rc;
}

BackupFolderData* BackupSettings::getBackupFolderData(std::string_view clientAutobackupId) const {
  for (std::int32_t i = 0; i < folders_.size(); ++i) {
    BackupFolderData* folder = folders_.get(i);
    if (folder->getClientAutobackupId() == clientAutobackupId) return folder;
  }
  return nullptr;
}

// Any failure of the list's remove, such as an index outside it, is reported as a bad argument.
int BackupSettings::deleteBackupFolderData(std::int32_t index) {
  if (folders_.remove(index) != Code::kOk) {
    TESSARA_LOG_ERROR("deleteBackupFolderData", Code::kBadArgument);
    return Code::kBadArgument;
  }
  return Code::kOk;
}

int BackupSettings::loadFromBytes(std::string_view bytes) {
  // Read into a scratch object so that a damaged file leaves nothing half-loaded.
  BackupSettings read(accountId_, saveDirPath_);
  ByteReader reader(bytes);
  std::int32_t count = 0;
  // Fields are read in the order toBytes writes them; once a read fails, ok stays false and the
  // later reads are skipped. A negative folder count counts as damage.
  bool ok = reader.readFlag(read.autoBackupFlg_) && reader.readByte(read.backupTiming_) &&
            reader.readInt32(read.backupTimingDay_);
  for (bool& day : read.week_) ok = ok && reader.readFlag(day);
  ok = ok && reader.readInt32(read.backupTimingHour_) && reader.readInt32(read.backupTimingMin_) &&
       reader.readFlag(read.hideFileBackupFlg_) && reader.readText(read.toFolderId_, kMaxId) &&
       reader.readInt32(count) && count >= 0;

  int rc = ok ? Code::kOk : Code::kFileRead;
  for (std::int32_t i = 0; rc == Code::kOk && i < count; ++i) {
    std::string path, addDate, id;
    if (!reader.readText(path, ByteReader::kMaxPathText) || !reader.readText(addDate) ||
        !reader.readText(id)) {
      rc = Code::kFileRead;
      break;
    }
    BackupFolderData folder;
    folder.setFolderPath(path);
    folder.setAddDate(addDate);
    folder.setClientAutobackupId(id);
    // A failed add ends the loop with its own code, which then resets this object like a read
    // failure.
    rc = read.folders_.add(&folder);
  }
  // On failure it is this object, not the scratch copy, that is reset, so the folders it held
  // before are dropped.
  if (rc != Code::kOk) {
    setDefaults();
    return rc;
  }
  autoBackupFlg_ = read.autoBackupFlg_;
  backupTiming_ = read.backupTiming_;
  backupTimingDay_ = read.backupTimingDay_;
  for (int i = 0; i < 7; ++i) week_[i] = read.week_[i];
  backupTimingHour_ = read.backupTimingHour_;
  backupTimingMin_ = read.backupTimingMin_;
  hideFileBackupFlg_ = read.hideFileBackupFlg_;
  toFolderId_ = std::move(read.toFolderId_);
  folders_ = std::move(read.folders_);
  return Code::kOk;
}

std::string BackupSettings::toBytes() const {
  ByteWriter writer;
  writer.writeFlag(autoBackupFlg_);
  writer.writeByte(backupTiming_);
  writer.writeInt32(backupTimingDay_);
  for (bool day : week_) writer.writeFlag(day);
  writer.writeInt32(backupTimingHour_);
  writer.writeInt32(backupTimingMin_);
  writer.writeFlag(hideFileBackupFlg_);
  writer.writeText(toFolderId_);
  writer.writeInt32(folders_.size());
  for (std::int32_t i = 0; i < folders_.size(); ++i) {
    const BackupFolderData* folder = folders_.get(i);
    writer.writeText(folder->getFolderPath());
    writer.writeText(folder->getAddDate());
    writer.writeText(folder->getClientAutobackupId());
  }
  return writer.data();
}

int BackupSettings::load() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  rc = DamagedFile::load(path, [this](std::string_view bytes) { return loadFromBytes(bytes); });
  if (rc == Code::kNoSuchPath) {
    setDefaults();
    return Code::kOk;
  }
  if (rc != Code::kOk) TESSARA_LOG_ERROR("load", rc);
  return rc;
}

namespace {

// Starts at 1 so that a savePlace_ of 0 can mean none held.
std::atomic<std::uint64_t> nextSavePlace{1};
std::mutex saveMutex;
// The place of the last save written, per file; guarded by saveMutex.
std::map<std::string, std::uint64_t>& lastSaved() {
  static std::map<std::string, std::uint64_t> places;
  return places;
}

}  // namespace

void BackupSettings::holdSavePlace() { savePlace_ = nextSavePlace++; }

int BackupSettings::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;
  // Example: a copy holds place 5 for a job; the main thread then saves with a fresh place 7, and
  // the map records 7. The job's later save with 5 sees 5 < 7 and returns 0 without writing. An
  // equal place writes again.
  const std::uint64_t place = savePlace_ != 0 ? savePlace_ : nextSavePlace++;
  const std::string bytes = toBytes();
  // Bytes are built before locking, so only the comparison and the write are serialised. A path
  // not yet in the map starts at 0, so its first save always writes.
  std::lock_guard<std::mutex> lock(saveMutex);
  std::uint64_t& last = lastSaved()[path];
  if (place < last) return Code::kOk;  // a later state is already in the file
  rc = SafeSave::save(path, bytes);
  // The map advances only on a successful write, so a failed save never blocks an older place from
  // writing later.
  if (rc == Code::kOk) last = place;
  return rc;
}
