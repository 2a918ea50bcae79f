#pragma once
#include <cstdint>
#include <string>

#include "records/BackupFileData.h"
#include "records/OwnedList.h"
#include "records/TextArg.h"

// The entries of one run, or of one run's detail history, with running totals.
class BackupFileList {
 public:
  // Longest size text kept; longer texts are cut.
  static constexpr std::size_t kMaxFileSizeText = 10;

  std::int32_t getBackupFileDataCount() const { return files_.size(); }
  // Stores a copy. 0, 1001 for null, 1002 when memory runs out (logged; list unchanged).
  int addBackupFileData(const BackupFileData* file);
  int addBackupFileData(const BackupFileData& file) { return addBackupFileData(&file); }
  BackupFileData* getBackupFileData(std::int32_t index) const { return files_.get(index); }
  int deleteBackupFileData(std::int32_t index);  // 0, or 1003 outside [0, count)
  void removeAll() { files_.clear(); }

  void setFolderCount(std::int32_t value) { folderCount_ = value; }
  void addFolderCount(std::int32_t value) { folderCount_ += value; }
  std::int32_t getFolderCount() const { return folderCount_; }
  void setFileCount(std::int32_t value) { fileCount_ = value; }
  void addFileCount(std::int32_t value) { fileCount_ += value; }
  std::int32_t getFileCount() const { return fileCount_; }
  void setFileSize(std::int64_t value) { fileSize_ = value; }  // bytes
  void addFileSize(std::int64_t value) { fileSize_ += value; }
  std::int64_t getFileSize() const { return fileSize_; }
  // Null clears it.
  void setFileSizeText(TextArg value) {
    fileSizeText_.assign(value.view().substr(0, kMaxFileSizeText));
  }
  const std::string& getFileSizeText() const { return fileSizeText_; }

 private:
  OwnedList<BackupFileData> files_;
  std::int32_t folderCount_ = 0;
  std::int32_t fileCount_ = 0;
  std::int64_t fileSize_ = 0;
  std::string fileSizeText_;
};
