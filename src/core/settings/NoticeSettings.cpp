/*
 * Persists one flag per account, defaulting to true. load hands DamagedFile the path and
 * loadFromBytes as the parser and maps a missing file to the default; save writes toBytes through
 * SafeSave to the same account path.
 */
#include "settings/NoticeSettings.h"

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/DamagedFile.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"

NoticeSettings::NoticeSettings(TextArg accountId, TextArg saveDirPath)
    : accountId_(accountId.view().substr(0, kMaxId)),
      saveDirPath_(saveDirPath.view().substr(0, kMaxPath)) {}

int NoticeSettings::getSettingsFilepath(std::string& out) const {
  return ::getSettingsFilepath(out, saveDirPath_, accountId_, true, kFileName,
                               "getSettingsFilepath");
}

int NoticeSettings::loadFromBytes(std::string_view bytes) {
  ByteReader reader(bytes);
  bool usage = true;
  // On a short read the flag goes back to its default true rather than keeping a previous value,
  // so a failed parse never leaves stale state.
  if (!reader.readFlag(usage)) {
    usageFlg_ = true;
    return Code::kFileRead;
  }
  usageFlg_ = usage;
  return Code::kOk;
}

std::string NoticeSettings::toBytes() const {
  ByteWriter writer;
  writer.writeFlag(usageFlg_);
  return writer.data();
}

int NoticeSettings::load() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  rc = DamagedFile::load(path, [this](std::string_view bytes) { return loadFromBytes(bytes); });
  if (rc == Code::kNoSuchPath) {
    usageFlg_ = true;
    return Code::kOk;
  }
  if (rc != Code::kOk) TESSARA_LOG_ERROR("load", rc);
  return rc;
}

int NoticeSettings::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;
  return SafeSave::save(path, toBytes());
}
