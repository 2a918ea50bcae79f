#pragma once
#include <cstdint>

#include "records/FileData.h"
#include "records/OwnedList.h"

// A listing of a service folder or the result of a local walk, with running totals.
class FileList {
 public:
  std::int32_t getFileDataCount() const { return files_.size(); }
  // Stores a copy. 0, 1001 for a null record, 1002 when memory runs out (logged; the list
  // keeps its earlier records).
  int addFileData(const FileData* file);
  int addFileData(const FileData& file) { return addFileData(&file); }
  // Null outside [0, count). The list keeps ownership.
  FileData* getFileData(std::int32_t index) const { return files_.get(index); }
  // 0, or 1003 for an index outside [0, count); later records keep their order.
  int deleteFileData(std::int32_t index);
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

 private:
  OwnedList<FileData> files_;
  std::int32_t folderCount_ = 0;
  std::int32_t fileCount_ = 0;
  std::int64_t fileSize_ = 0;
};
