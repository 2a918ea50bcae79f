#pragma once
#include <cstdint>
#include <string>

#include "records/OwnedList.h"
#include "records/TagData.h"
#include "records/TextArg.h"

// One file or folder in the user's space on the service, or one entry of a local walk.
// Owns its tags.
class FileData {
 public:
  FileData() = default;
  FileData(const FileData& other) { set(other); }
  FileData& operator=(const FileData& other) {
    if (this != &other) set(other);
    return *this;
  }

  // Deep copy: afterwards this record holds the same fields and the same tags as `other`.
  void set(const FileData& other);

  // '1' folder, '2' file, '3' FIFO, socket or device (listed, never read)
  void setType(char value) { type_ = value; }
  char getType() const { return type_; }
  void setFileId(TextArg value) { fileId_.assign(value.view()); }
  const std::string& getFileId() const { return fileId_; }
  void setFilePath(TextArg value) { filePath_.assign(value.view()); }
  const std::string& getFilePath() const { return filePath_; }
  void setFileType(char value) { fileType_ = value; }
  char getFileType() const { return fileType_; }
  void setFolderFlg(char value) { folderFlg_ = value; }  // '1' folder, '2' file
  char getFolderFlg() const { return folderFlg_; }
  void setFileName(TextArg value) { fileName_.assign(value.view()); }
  const std::string& getFileName() const { return fileName_; }
  void setSaveTime(TextArg value) { saveTime_.assign(value.view()); }
  const std::string& getSaveTime() const { return saveTime_; }
  void setModifiedTime(TextArg value) { modifiedTime_.assign(value.view()); }
  const std::string& getModifiedTime() const { return modifiedTime_; }
  void setFileSize(std::int64_t value) { fileSize_ = value; }  // bytes
  std::int64_t getFileSize() const { return fileSize_; }
  void setExtension(TextArg value) { extension_.assign(value.view()); }
  const std::string& getExtension() const { return extension_; }
  void setThumbUrl(TextArg value) { thumbUrl_.assign(value.view()); }
  const std::string& getThumbUrl() const { return thumbUrl_; }
  void setPreviewUrl(TextArg value) { previewUrl_.assign(value.view()); }
  const std::string& getPreviewUrl() const { return previewUrl_; }
  void setShareStatus(char value) { shareStatus_ = value; }
  char getShareStatus() const { return shareStatus_; }
  void setAtime(std::int64_t value) { atime_ = value; }  // seconds since 1970
  std::int64_t getAtime() const { return atime_; }
  void setMtime(std::int64_t value) { mtime_ = value; }  // seconds since 1970
  std::int64_t getMtime() const { return mtime_; }
  void setHiddenFlg(bool value) { hiddenFlg_ = value; }
  bool getHiddenFlg() const { return hiddenFlg_; }
  // A walked folder whose entries could not all be listed: what is inside may be missing.
  void setUnreadable(bool value) { unreadable_ = value; }
  bool getUnreadable() const { return unreadable_; }

  std::int32_t getTagDataCount() const { return tags_.size(); }
  // Stores a copy. 0, 1001 for a null tag, 1002 when memory runs out (logged).
  int addTagData(const TagData* tag);
  int addTagData(const TagData& tag) { return addTagData(&tag); }
  TagData* getTagData(std::int32_t index) const { return tags_.get(index); }

 private:
  char type_ = 0;
  std::string fileId_;
  std::string filePath_;
  char fileType_ = 0;
  char folderFlg_ = 0;
  std::string fileName_;
  std::string saveTime_;
  std::string modifiedTime_;
  std::int64_t fileSize_ = 0;
  std::string extension_;
  std::string thumbUrl_;
  std::string previewUrl_;
  char shareStatus_ = 0;
  std::int64_t atime_ = 0;
  std::int64_t mtime_ = 0;
  bool hiddenFlg_ = false;
  bool unreadable_ = false;
  OwnedList<TagData> tags_;
};
