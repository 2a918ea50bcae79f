/*
 * Keeps the last login id and password in one settings file shared by all accounts. load reads the
 * file through DamagedFile with loadFromBytes as its parser, then lets the secret store replace
 * the password; save asks the secret store which password text goes into the file and writes it
 * with toBytes through SafeSave. The password is held unscrambled in memory and scrambled only in
 * the file's bytes.
 */
#include "settings/LoginSettings.h"

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/DamagedFile.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"
#include "platform/SecretStore.h"

int LoginSettings::getSettingsFilepath(std::string& out) const {
  // Shared by every account: always the working directory.
  return ::getSettingsFilepath(out, "", "", false, kFileName, "getSettingsFilepath");
}

void LoginSettings::setUsername(TextArg username) {
  username_.assign(username.view().substr(0, kMaxText));
}

void LoginSettings::setPassword(TextArg password) {
  password_.assign(password.view().substr(0, kMaxText));
}

int LoginSettings::loadFromBytes(std::string_view bytes) {
  ByteReader reader(bytes);
  std::string username;
  std::string password;
  // Both fields are read into locals before any member changes, so a file cut off after the name
  // leaves no half-loaded state: both fields are cleared instead.
  if (!reader.readText(username) || !reader.readText(password)) {
    username_.clear();
    password_.clear();
    return Code::kFileRead;
  }
  // rot13 undoes the scrambling that toBytes applies, so a save followed by a load gives back the
  // same password text.
  Common::rot13(password);
  username_ = std::move(username);
  password_ = std::move(password);
  return Code::kOk;
}

std::string LoginSettings::toBytes(const std::string& filePassword) const {
  std::string scrambled = filePassword;
  Common::rot13(scrambled);
  ByteWriter writer;
  writer.writeText(username_);
  writer.writeText(scrambled);
  return writer.data();
}

int LoginSettings::load() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  rc = DamagedFile::load(path, [this](std::string_view bytes) { return loadFromBytes(bytes); });
  if (rc == Code::kNoSuchPath) {
    username_.clear();
    password_.clear();
    return Code::kOk;
  }
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", rc);
    return rc;
  }
  if (auto secret =
          SecretStore::passwordFromKeyring(secrets_, SecretStore::kLoginPasswordKey, password_)) {
    setPassword(*secret);
  }
  return Code::kOk;
}

int LoginSettings::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  return SafeSave::save(path, toBytes(SecretStore::passwordForFile(
                                  secrets_, SecretStore::kLoginPasswordKey, password_)));
}
