#include "records/FileData.h"

#include "foundation/Error.h"
#include "foundation/Log.h"

void FileData::set(const FileData& other) {
  if (this == &other) return;
  type_ = other.type_;
  fileId_ = other.fileId_;
  filePath_ = other.filePath_;
  fileType_ = other.fileType_;
  folderFlg_ = other.folderFlg_;
  fileName_ = other.fileName_;
  saveTime_ = other.saveTime_;
  modifiedTime_ = other.modifiedTime_;
  fileSize_ = other.fileSize_;
  extension_ = other.extension_;
  thumbUrl_ = other.thumbUrl_;
  previewUrl_ = other.previewUrl_;
  shareStatus_ = other.shareStatus_;
  atime_ = other.atime_;
  mtime_ = other.mtime_;
  hiddenFlg_ = other.hiddenFlg_;
  unreadable_ = other.unreadable_;
  // Replacing (not appending to) the tags keeps set() a true copy when this record already
  // had tags of its own.
  if (tags_.copyFrom(other.tags_) != Code::kOk) TESSARA_LOG_ERROR("set", Code::kNoMemory);
}

int FileData::addTagData(const TagData* tag) {
  int rc = tags_.add(tag);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addTagData", rc);
  return rc;
}
