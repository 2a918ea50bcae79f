/*
 * Persists the drop widget's per-account options as four single bytes and one text. load passes
 * loadFromBytes to DamagedFile and falls back to setDefaults for a missing file; save writes
 * toBytes through SafeSave. A failed read restores every field through setDefaults, so the object
 * never mixes old and new values.
 */
#include "settings/WidgetSettings.h"

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/DamagedFile.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"

namespace {
// The widget flag is stored as '1' (on) or '2' (off), not '0'.
constexpr char kWidgetOn = '1';
constexpr char kWidgetOff = '2';
}  // namespace

WidgetSettings::WidgetSettings(TextArg accountId, TextArg saveDirPath)
    : accountId_(accountId.view().substr(0, kMaxId)),
      saveDirPath_(saveDirPath.view().substr(0, kMaxPath)) {}

int WidgetSettings::getSettingsFilepath(std::string& out) const {
  return ::getSettingsFilepath(out, saveDirPath_, accountId_, true, kFileName,
                               "getSettingsFilepath");
}

void WidgetSettings::setToFolderId(TextArg id) { toFolderId_.assign(id.view().substr(0, kMaxId)); }

// Matches the member initializers, so a fresh object and one whose file was missing or unreadable
// hold the same values.
void WidgetSettings::setDefaults() {
  widgetFlg_ = true;
  widgetPos_ = '1';
  uploadSetting_ = kUploadWithWindow;
  toFolderId_.clear();
  widgetTheme_ = '1';
}

int WidgetSettings::loadFromBytes(std::string_view bytes) {
  ByteReader reader(bytes);
  char flag = 0, pos = 0, upload = 0, theme = 0;
  std::string toFolderId;
  if (!reader.readByte(flag) || !reader.readByte(pos) || !reader.readByte(upload) ||
      !reader.readText(toFolderId, kMaxId) || !reader.readByte(theme)) {
    setDefaults();
    return Code::kFileRead;
  }
  // Any byte other than '1', including '2' and stray values, reads as off; the other bytes are
  // kept as stored without checking.
  widgetFlg_ = flag == kWidgetOn;
  widgetPos_ = pos;
  uploadSetting_ = upload;
  toFolderId_ = std::move(toFolderId);
  widgetTheme_ = theme;
  return Code::kOk;
}

std::string WidgetSettings::toBytes() const {
  ByteWriter writer;
  // The byte order here must match loadFromBytes; the defaults encode as '1', '1', '1', an empty
  // folder id, then '1'.
  writer.writeByte(widgetFlg_ ? kWidgetOn : kWidgetOff);
  writer.writeByte(widgetPos_);
  writer.writeByte(uploadSetting_);
  writer.writeText(toFolderId_);
  writer.writeByte(widgetTheme_);
  return writer.data();
}

int WidgetSettings::load() {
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

int WidgetSettings::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;
  return SafeSave::save(path, toBytes());
}
