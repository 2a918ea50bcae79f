#pragma once
#include <string>
#include <string_view>

#include "records/TextArg.h"

class SecretStore;

// "ORBConnectSettings.dat" in the save directory (one file for all accounts): how the client
// reaches the service. The proxy password goes to the secret store when one is given and
// answers, and the file's field is then empty; otherwise the file keeps it as typed, readable
// by its owner only. One object per thread.
class ConnectSettings {
 public:
  static constexpr const char* kFileName = "ORBConnectSettings.dat";
  static constexpr std::size_t kMaxText = 1024;
  static constexpr std::size_t kMaxPort = 5;  // digits as typed

  static constexpr char kNoProxy = '1';
  static constexpr char kSystemProxy = '2';
  static constexpr char kManualProxy = '3';

  // The proxy port as typed: 0 when empty or 0-65535 in the digits "0" to "9"; 8009 when it
  // holds any other character (full-width digits too); 8010 when it is out of range.
  static int checkProxyPort(std::string_view port);

  // `saveDirPath` empty: the working directory. `secrets` may be null (no keyring); it must
  // outlive the object.
  explicit ConnectSettings(TextArg saveDirPath = TextArg(""), SecretStore* secrets = nullptr);

  // 0 with the defaults when there is no file; 1101 when it cannot be opened. A damaged file
  // is read from its sound ".old" copy, else moved aside with the defaults kept and 0
  // (localfiles/DamagedFile). A path failure returns its code.
  int load();
  int save();
  int getSettingsFilepath(std::string& out) const;

  // The file's fields from its bytes: 0, or 1102 with the defaults kept. The store is not asked.
  int loadFromBytes(std::string_view bytes);
  std::string toBytes(const std::string& filePassword) const;

  char getProxyFlg() const { return proxyFlg_; }
  const std::string& getProxyAddress() const { return proxyAddress_; }
  const std::string& getProxyPort() const { return proxyPort_; }
  const std::string& getProxyUsername() const { return proxyUsername_; }
  const std::string& getProxyPassword() const { return proxyPassword_; }
  const std::string& getSaveDirpath() const { return saveDirPath_; }

  void setProxyFlg(char flag) { proxyFlg_ = flag; }
  // Null clears; texts are cut at their field sizes (1024 bytes, the port at 5).
  void setProxyAddress(TextArg address);
  void setProxyPort(TextArg port);
  void setProxyUsername(TextArg username);
  void setProxyPassword(TextArg password);

 private:
  void setDefaults();

  SecretStore* secrets_;
  std::string saveDirPath_;
  char proxyFlg_ = kNoProxy;
  std::string proxyAddress_;
  std::string proxyPort_;
  std::string proxyUsername_;
  std::string proxyPassword_;
};
