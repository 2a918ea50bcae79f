#pragma once
#include <string>
#include <string_view>

#include "records/TextArg.h"

class SecretStore;

// "ORBLoginSettings.dat" in the working directory: the last login id and its password.
// The password goes to the secret store when one is given and answers; the file's password
// field is then empty. Without one the file keeps the scrambled (ROT13/ROT5) form; the file is
// readable by its owner only either way. One object per thread.
class LoginSettings {
 public:
  static constexpr const char* kFileName = "ORBLoginSettings.dat";
  static constexpr std::size_t kMaxText = 1024;

  // `secrets` may be null (no keyring); it must outlive the object.
  explicit LoginSettings(SecretStore* secrets = nullptr) : secrets_(secrets) {}

  // 0 with the defaults when there is no file; 1101 when it cannot be opened. A damaged file
  // is read from its sound ".old" copy, else moved aside with the defaults kept and 0
  // (localfiles/DamagedFile). A path failure returns its code.
  int load();
  // 0, or the code of the backup-and-replace save.
  int save();
  int getSettingsFilepath(std::string& out) const;

  // The file's fields from its bytes: 0, or 1102 with the defaults kept. The password is
  // unscrambled; the secret store is not asked.
  int loadFromBytes(std::string_view bytes);
  // The file's bytes for `filePassword` (written scrambled; empty when kept in the store).
  std::string toBytes(const std::string& filePassword) const;

  const std::string& getUsername() const { return username_; }
  const std::string& getPassword() const { return password_; }
  // Null clears; texts longer than kMaxText bytes are cut there.
  void setUsername(TextArg username);
  void setPassword(TextArg password);

 private:
  SecretStore* secrets_;
  std::string username_;
  std::string password_;
};
