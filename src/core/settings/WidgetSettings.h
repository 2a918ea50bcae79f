#pragma once
#include <string>
#include <string_view>

#include "records/TextArg.h"

// "ORBWidgetSettings.dat" in the account's directory: the drop widget and what a drop does.
// One object per thread.
class WidgetSettings {
 public:
  static constexpr const char* kFileName = "ORBWidgetSettings.dat";
  static constexpr std::size_t kMaxId = 32;
  static constexpr std::size_t kMaxPath = 1024;

  static constexpr char kUploadWithWindow = '1';
  static constexpr char kUploadAtOnce = '2';

  // Either may be null or empty: an empty account id puts the file in the base directory,
  // an empty save directory means the working directory.
  WidgetSettings(TextArg accountId, TextArg saveDirPath);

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
  bool getWidgetFlg() const { return widgetFlg_; }
  char getWidgetPos() const { return widgetPos_; }
  char getUploadSetting() const { return uploadSetting_; }
  const std::string& getToFolderId() const { return toFolderId_; }
  char getWidgetTheme() const { return widgetTheme_; }

  void setWidgetFlg(bool flag) { widgetFlg_ = flag; }
  void setWidgetPos(char pos) { widgetPos_ = pos; }
  void setUploadSetting(char setting) { uploadSetting_ = setting; }
  void setToFolderId(TextArg id);  // null clears; cut at 32 bytes
  void setWidgetTheme(char theme) { widgetTheme_ = theme; }

 private:
  void setDefaults();

  std::string accountId_;
  std::string saveDirPath_;
  bool widgetFlg_ = true;
  char widgetPos_ = '1';
  char uploadSetting_ = kUploadWithWindow;
  std::string toFolderId_;
  char widgetTheme_ = '1';
};
