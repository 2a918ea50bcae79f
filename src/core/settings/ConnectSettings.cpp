/*
 * Holds the proxy settings shared by all accounts and stores them as five fields through
 * DamagedFile and SafeSave. The proxy password is exchanged with the secret store only at the
 * edges. load replaces the file's value with the store's answer when it gives one. save writes
 * whatever the store returns as the file's value.
 */
#include "settings/ConnectSettings.h"

#include <algorithm>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/DamagedFile.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"
#include "platform/SecretStore.h"

ConnectSettings::ConnectSettings(TextArg saveDirPath, SecretStore* secrets)
    : secrets_(secrets), saveDirPath_(saveDirPath.view().substr(0, kMaxText)) {}

int ConnectSettings::getSettingsFilepath(std::string& out) const {
  return ::getSettingsFilepath(out, saveDirPath_, "", false, kFileName, "getSettingsFilepath");
}

void ConnectSettings::setProxyAddress(TextArg address) {
  proxyAddress_.assign(address.view().substr(0, kMaxText));
}
void ConnectSettings::setProxyPort(TextArg port) {
  proxyPort_.assign(port.view().substr(0, kMaxPort));
}
void ConnectSettings::setProxyUsername(TextArg username) {
  proxyUsername_.assign(username.view().substr(0, kMaxText));
}
void ConnectSettings::setProxyPassword(TextArg password) {
  proxyPassword_.assign(password.view().substr(0, kMaxText));
}

void ConnectSettings::setDefaults() {
  proxyFlg_ = kNoProxy;
  proxyAddress_.clear();
  proxyPort_.clear();
  proxyUsername_.clear();
  proxyPassword_.clear();
}

int ConnectSettings::loadFromBytes(std::string_view bytes) {
  ByteReader reader(bytes);
  char flag = 0;
  std::string address, port, username, password;
  // Fields are read into locals first, so a failed read leaves no partial values; the flag byte is
  // kept as read, without checking it against the three known values.
  if (!reader.readByte(flag) || !reader.readText(address) || !reader.readText(port, kMaxPort) ||
      !reader.readText(username) || !reader.readText(password)) {
    setDefaults();
    return Code::kFileRead;
  }
  proxyFlg_ = flag;
  proxyAddress_ = std::move(address);
  proxyPort_ = std::move(port);
  proxyUsername_ = std::move(username);
  proxyPassword_ = std::move(password);
  return Code::kOk;
}

std::string ConnectSettings::toBytes(const std::string& filePassword) const {
  ByteWriter writer;
  writer.writeByte(proxyFlg_);
  writer.writeText(proxyAddress_);
  writer.writeText(proxyPort_);
  writer.writeText(proxyUsername_);
  // The caller's text is written instead of proxyPassword_, so the field's content is decided at
  // save time.
  writer.writeText(filePassword);
  return writer.data();
}

int ConnectSettings::load() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  rc = DamagedFile::load(path, [this](std::string_view bytes) { return loadFromBytes(bytes); });
  if (rc == Code::kNoSuchPath) {
    setDefaults();
    return Code::kOk;
  }
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", rc);
    return rc;
  }
  if (auto secret = SecretStore::passwordFromKeyring(secrets_, SecretStore::kProxyPasswordKey,
                                                     proxyPassword_)) {
    // Goes through the setter so the store's answer is cut to the field size like a typed one.
    setProxyPassword(*secret);
  }
  return Code::kOk;
}

int ConnectSettings::save() {
  std::string path;
  int rc = getSettingsFilepath(path);
  if (rc != Code::kOk) return rc;

  return SafeSave::save(path, toBytes(SecretStore::passwordForFile(
                                  secrets_, SecretStore::kProxyPasswordKey, proxyPassword_)));
}

int ConnectSettings::checkProxyPort(std::string_view port) {
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return 8009;
    // Saturate: a long run of digits is simply out of range.
    value = std::min(value * 10 + (c - '0'), 100000L);
  }
  return value > 65535 ? 8010 : 0;
}
