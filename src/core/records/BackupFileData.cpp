#include "records/BackupFileData.h"

void BackupFileData::set(const FileData& file, const std::string& basePath) {
  fileId_ = file.getFileId();
  filePath_ = file.getFilePath();
  fileName_ = file.getFileName();
  fileSize_ = file.getFileSize();
  folderFlg_ = file.getType() == '1';
  atime_ = file.getAtime();
  mtime_ = file.getMtime();
  hiddenFlg_ = file.getHiddenFlg();

  std::string relative = filePath_;
  // The base is cut off by length wherever it occurs in the path (walks always start with
  // it); a path no longer than base + "/" leaves an empty relative path.
  if (!basePath.empty() && filePath_.find(basePath) != std::string::npos) {
    std::size_t cut = basePath.size() + 1;
    relative = cut < filePath_.size() ? filePath_.substr(cut) : std::string();
  }
  fileRelativePath_ = relative;
  toRelativePath_ = relative;
  target_ = false;
  status_ = 0;
  errorStatus_ = 0;
  errorStatusFlg_ = false;
}

const char* BackupFileData::getStatusText() const {
  switch (status_) {
    case '1':
      return "完了";
    case '2':
      return "未完了";
    case '3':
      return "対象外";
    case '4':
      return "差分なし";
    case '5':
      return "未実行";
    default:
      return "";
  }
}
