#pragma once
#include <cstdint>
#include <string>

#include "records/TextArg.h"

// One backup or restore run as kept in the history lists.
class HistoryData {
 public:
  void set(const HistoryData& other) { *this = other; }

  void setAutobackupId(TextArg value) { autobackupId_.assign(value.view()); }
  const std::string& getAutobackupId() const { return autobackupId_; }
  void setClientAutobackupId(TextArg value) { clientAutobackupId_.assign(value.view()); }
  const std::string& getClientAutobackupId() const { return clientAutobackupId_; }
  void setClientRestoreId(TextArg value) { clientRestoreId_.assign(value.view()); }
  const std::string& getClientRestoreId() const { return clientRestoreId_; }
  void setStartAt(TextArg value) { startAt_.assign(value.view()); }  // YYYYMMDDHHMMSS, local
  const std::string& getStartAt() const { return startAt_; }
  void setEndAt(TextArg value) { endAt_.assign(value.view()); }  // YYYYMMDDHHMMSS, local
  const std::string& getEndAt() const { return endAt_; }
  void setFromFolder(TextArg value) { fromFolder_.assign(value.view()); }
  const std::string& getFromFolder() const { return fromFolder_; }
  void setFromFileId(TextArg value) { fromFileId_.assign(value.view()); }
  const std::string& getFromFileId() const { return fromFileId_; }
  void setFromFolderFlg(char value) { fromFolderFlg_ = value; }
  char getFromFolderFlg() const { return fromFolderFlg_; }
  void setToFolder(TextArg value) { toFolder_.assign(value.view()); }
  const std::string& getToFolder() const { return toFolder_; }
  void setToFileId(TextArg value) { toFileId_.assign(value.view()); }
  const std::string& getToFileId() const { return toFileId_; }
  void setToFolderFlg(char value) { toFolderFlg_ = value; }
  char getToFolderFlg() const { return toFolderFlg_; }
  void setFileCount(std::int32_t value) { fileCount_ = value; }
  std::int32_t getFileCount() const { return fileCount_; }
  // Bytes. Also sets the size text when one can be made (not for a negative size).
  void setFileSize(std::int64_t value);
  std::int64_t getFileSize() const { return fileSize_; }
  void setFileSizeText(TextArg value) { fileSizeText_.assign(value.view()); }
  const std::string& getFileSizeText() const { return fileSizeText_; }
  // '0' running, '1' done, '2' not done, '3' not run.
  void setStatus(char value) { status_ = value; }
  char getStatus() const { return status_; }
  // '1' interrupted, '2' no space, '3' forbidden character, '9' unexpected; else no error.
  void setErrorStatus(char value) { errorStatus_ = value; }
  char getErrorStatus() const { return errorStatus_; }
  // '1' started by the schedule, '2' by the user.
  void setExecMode(char value) { execMode_ = value; }
  char getExecMode() const { return execMode_; }
  void setTargetDate(TextArg value) { targetDate_.assign(value.view()); }
  const std::string& getTargetDate() const { return targetDate_; }
  void setNotExistDownloadFlg(bool value) { notExistDownloadFlg_ = value; }
  bool getNotExistDownloadFlg() const { return notExistDownloadFlg_; }

  // 32 lowercase hex digits made from startAt, fromFileId and toFolder. Always 0.
  int makeClientRestoreId(std::string& out) const;
  // The run status text; `out` is left alone for a status outside '0'..'3'. Always 0.
  int getStatusText(std::string& out) const;
  // The status text followed by the error text, e.g. "未完了(容量不足)"; `out` is left alone
  // for a status outside '0'..'3'. Always 0.
  int getStatusAndErrorStatusText(std::string& out) const;
  // startAt as local time in seconds since 1970; 0 when it is not 14 leading digits.
  std::int64_t getStartAtToTimeT() const;

 private:
  std::string autobackupId_;
  std::string clientAutobackupId_;
  std::string clientRestoreId_;
  std::string startAt_;
  std::string endAt_;
  std::string fromFolder_;
  std::string fromFileId_;
  char fromFolderFlg_ = 0;
  std::string toFolder_;
  std::string toFileId_;
  char toFolderFlg_ = 0;
  std::int32_t fileCount_ = 0;
  std::int64_t fileSize_ = 0;
  std::string fileSizeText_;
  char status_ = 0;
  char errorStatus_ = 0;
  char execMode_ = 0;
  std::string targetDate_;
  bool notExistDownloadFlg_ = false;
};
