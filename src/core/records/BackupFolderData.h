#pragma once
#include <string>

#include "records/TextArg.h"

// One local folder chosen for automatic backup.
class BackupFolderData {
 public:
  void set(const BackupFolderData& other) { *this = other; }

  // Also derives the folder name: what follows the last "/" (the whole path when there is
  // none; empty for an empty path).
  void setFolderPath(TextArg value);
  const std::string& getFolderPath() const { return folderPath_; }
  const std::string& getFolderName() const { return folderName_; }
  void setAddDate(TextArg value) { addDate_.assign(value.view()); }  // YYYYMMDDHHMMSS
  const std::string& getAddDate() const { return addDate_; }
  void setClientAutobackupId(TextArg value) { clientAutobackupId_.assign(value.view()); }
  const std::string& getClientAutobackupId() const { return clientAutobackupId_; }

  // A new id for a run of this folder: 32 lowercase hex digits, different at each second.
  // Does not store it. Always 0.
  int makeClientAutobackupId(std::string& out) const;

 private:
  std::string folderPath_;
  std::string folderName_;
  std::string addDate_;
  std::string clientAutobackupId_;
};
