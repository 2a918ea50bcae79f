/*
 * Keeps the login username and password in memory and moves them to and from one settings file.
 * toBytes writes two text fields: the username and the file's copy of the password, passed through
 * rot13. loadFromBytes reads the two fields back and applies rot13 again to undo it. save first
 * offers the password to the secret store and leaves the file's field blank when the store kept
 * it. load falls back to the store only when the file's field is empty. A missing file loads as
 * empty credentials.
 */
#include "Utils/LoginSettings.h"

#include "Utils/ByteReader.h"
#include "Utils/Common.h"
#include "Utils/Error.h"
#include "Utils/Log.h"
#include "Utils/SafeSave.h"
#include "Utils/SettingsPath.h"
#include "platform/SecretStore.h"

int LoginSettings::getSettingsFilepath(std::string& out) const {
  // Shared by every account: always the working directory.
  return ::getSettingsFilepath(out, "", "", false, kFileName, "getSettingsFilepath");
}

// Keeps at most the first kMaxText characters; substr clamps a shorter input, so it is stored
// whole.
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
  // If either field fails to read, both are cleared, so a half-read pair never survives.
  if (!reader.readText(username) || !reader.readText(password)) {
    username_.clear();
    password_.clear();
    return Code::kFileRead;
  }
  // rot13 is its own inverse, so this undoes the rot13 that toBytes applied.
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

  std::string bytes;
  rc = SafeSave::readAll(SafeSave::pathForLoad(path), bytes);
  // A settings file that does not exist is not an error: the credentials simply start empty.
  if (rc == Code::kNoSuchPath) {
    username_.clear();
    password_.clear();
    return Code::kOk;
  }
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", rc);
    return rc;
  }
  rc = loadFromBytes(bytes);
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", rc);
    return rc;
  }
  // The stored secret is consulted only when the file held no password, so a non-empty file field
  // always wins.
  if (password_.empty() && secrets_ && secrets_->available()) {
    if (auto secret = secrets_->lookup(SecretStore::kLoginPasswordKey)) {
      setPassword(*secret);
    }
  }
  return Code::kOk;
}

int LoginSettings::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  // The keyring is written first: if the file save then fails, the old file still holds a
  // password of its own (its field wins over the keyring when not empty).
  std::string filePassword = password_;
  if (secrets_ && secrets_->available()) {
    const bool kept = password_.empty()
                          ? secrets_->remove(SecretStore::kLoginPasswordKey)
                          : secrets_->store(SecretStore::kLoginPasswordKey, password_);
    // The password stays in the file when no store is present, or when store() or remove() returns
    // false.
    if (kept) filePassword.clear();
  }
  return SafeSave::save(path, toBytes(filePassword));
}
