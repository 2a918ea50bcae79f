#pragma once
#include <string>
#include <string_view>

#include "records/TextArg.h"

// "ORBNoticeSettings.dat" in the account's directory: whether space warnings are shown.
// One object per thread.
class NoticeSettings {
 public:
  static constexpr const char* kFileName = "ORBNoticeSettings.dat";
  static constexpr std::size_t kMaxId = 32;
  static constexpr std::size_t kMaxPath = 1024;

  // Either may be null or empty: an empty account id puts the file in the base directory,
  // an empty save directory means the working directory.
  NoticeSettings(TextArg accountId, TextArg saveDirPath);

  // 0 with the defaults when there is no file; 1101 when it cannot be opened. A damaged file
  // is read from its sound ".old" copy, else moved aside with the defaults kept and 0
  // (localfiles/DamagedFile). A path failure returns its code.
  int load();
  int save();
  int getSettingsFilepath(std::string& out) const;

  int loadFromBytes(std::string_view bytes);  // 0, or 1102 with the defaults kept
  std::string toBytes() const;

  const std::string& getAccountId() const { return accountId_; }
  const std::string& getSaveDirpath() const { return saveDirPath_; }
  bool getUsageFlg() const { return usageFlg_; }
  void setUsageFlg(bool flag) { usageFlg_ = flag; }

 private:
  std::string accountId_;
  std::string saveDirPath_;
  bool usageFlg_ = true;
};
