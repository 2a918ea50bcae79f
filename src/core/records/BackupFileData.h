#pragma once
#include <cstdint>
#include <string>

#include "records/FileData.h"
#include "records/TextArg.h"

// One entry of a backup or restore run and of a run's detail history.
class BackupFileData {
 public:
  void set(const BackupFileData& other) { *this = other; }
  // Fills this entry from a walk or service entry: relative paths are filePath below basePath
  // (the whole filePath when basePath is empty or does not occur in it); target, status and
  // error status are cleared.
  void set(const FileData& file, const std::string& basePath);

  void setFileId(TextArg value) { fileId_.assign(value.view()); }
  const std::string& getFileId() const { return fileId_; }
  void setFilePath(TextArg value) { filePath_.assign(value.view()); }
  const std::string& getFilePath() const { return filePath_; }
  void setFileName(TextArg value) { fileName_.assign(value.view()); }
  const std::string& getFileName() const { return fileName_; }
  void setFileSize(std::int64_t value) { fileSize_ = value; }  // bytes
  std::int64_t getFileSize() const { return fileSize_; }
  void setFolderFlg(bool value) { folderFlg_ = value; }
  bool getFolderFlg() const { return folderFlg_; }
  void setAtime(std::int64_t value) { atime_ = value; }  // seconds since 1970
  std::int64_t getAtime() const { return atime_; }
  void setMtime(std::int64_t value) { mtime_ = value; }  // seconds since 1970
  std::int64_t getMtime() const { return mtime_; }
  void setHiddenFlg(bool value) { hiddenFlg_ = value; }
  bool getHiddenFlg() const { return hiddenFlg_; }
  void setFileRelativePath(TextArg value) { fileRelativePath_.assign(value.view()); }
  const std::string& getFileRelativePath() const { return fileRelativePath_; }
  void setToRelativePath(TextArg value) { toRelativePath_.assign(value.view()); }
  const std::string& getToRelativePath() const { return toRelativePath_; }
  void setTarget(bool value) { target_ = value; }
  bool getTarget() const { return target_; }
  // '1' done, '2' not done, '3' not a target, '4' unchanged, '5' not run.
  void setStatus(char value) { status_ = value; }
  char getStatus() const { return status_; }
  // '1' interrupted, '2' no space, '3' forbidden character, '9' unexpected; 0 for none.
  // Also sets errorStatusFlg.
  void setErrorStatus(char value) {
    errorStatus_ = value;
    errorStatusFlg_ = value != 0;
  }
  char getErrorStatus() const { return errorStatus_; }
  bool getErrorStatusFlg() const { return errorStatusFlg_; }

  // The text of the status, "" for any other status.
  const char* getStatusText() const;

 private:
  std::string fileId_;
  std::string filePath_;
  std::string fileName_;
  std::int64_t fileSize_ = 0;
  bool folderFlg_ = false;
  std::int64_t atime_ = 0;
  std::int64_t mtime_ = 0;
  bool hiddenFlg_ = false;
  std::string fileRelativePath_;
  std::string toRelativePath_;
  bool target_ = false;
  char status_ = 0;
  char errorStatus_ = 0;
  bool errorStatusFlg_ = false;
};
