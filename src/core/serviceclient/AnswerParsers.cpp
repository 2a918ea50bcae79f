/*
 * Turns the service's XML answers into record objects. A single record is read with an
 * ElementReader whose every search starts at the top of the answer. A list calls listCount, which
 * finds the list element and switches the reader to cursor mode; each item's fields are then read
 * in order, each search continuing after the last match. A list loop ends at the clamped count, or
 * earlier when an item's reads leave the cursor where it was. The first failing add returns its
 * code, with the earlier items already added. Element text is capped in length, with paths allowed
 * up to PATH_MAX.
 */
#include "serviceclient/AnswerParsers.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "records/BackupFileData.h"
#include "records/BackupFileList.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "records/NoticeData.h"
#include "records/RestorePointData.h"
#include "records/RestorePointList.h"
#include "records/TagData.h"
#include "records/TagList.h"
#include "records/VersionData.h"
#include "serviceclient/Xml.h"
#include "settings/NoticeList.h"

namespace {

// Length caps handed to Xml::readElement: one for ordinary fields, one for message fields and one
// for paths.
constexpr std::size_t kTextLimit = Xml::kTextMax;
constexpr std::size_t kMessageTextLimit = Xml::kMessageMax;
constexpr std::size_t kPathLimit = PATH_MAX;  // bytes

// Finds elements in one answer. In cursor mode each search starts where the last found
// element ended, so repeated item blocks are read in order.
class ElementReader {
 public:
  // doc_ is a view, so the answer text must outlive the reader.
  ElementReader(std::string_view doc, std::size_t limit) : doc_(doc), limit_(limit) {}

  void startCursorAt(std::size_t position) {
    cursorMode_ = true;
    // A start past the end is clamped to the end.
    cursor_ = std::min(position, doc_.size());
  }

  std::string text(std::string_view name) { return text(name, limit_); }
  // A path element: as long as the system allows, or a path backed up could not come back.
  std::string path(std::string_view name) { return text(name, kPathLimit); }

  std::string text(std::string_view name, std::size_t limit) {
    std::size_t fromStart = 0;
    // Outside cursor mode every search starts at 0, so the order of reads need not follow the
    // document.
    if (!cursorMode_) return Xml::readElement(doc_, name, fromStart, limit);
    // An element missing after one place is missing after every later one: each name is
    // searched to the end at most once, so a list is read in one forward pass.
    const auto missed = missedFrom_.find(name);
    // missedFrom_ keeps the position from which a name was not found. A later search from there or
    // beyond is answered empty without scanning. For example, with "thumb_url" missing from 500,
    // the item at 700 skips its search.
    if (missed != missedFrom_.end() && cursor_ >= missed->second) return {};
    const std::size_t before = cursor_;
    std::string found = Xml::readElement(doc_, name, cursor_, limit);
    // An unmoved cursor is taken to mean the name was not found from `before` on.
    if (cursor_ == before) missedFrom_[name] = before;
    return found;
  }

  // Where the next search starts. An item that leaves it where it was holds none of its
  // elements: the document has no more items, whatever its count said.
  std::size_t position() const { return cursor_; }

  // These typed reads convert the element's text with the Xml helpers. A missing element is
  // converted from empty text.
  int integer(std::string_view name) { return Xml::toInt(text(name)); }
  long long size(std::string_view name) { return Xml::toLong(text(name)); }
  double rate(std::string_view name) { return Xml::toRate(text(name)); }
  char character(std::string_view name) { return Xml::toChar(text(name)); }
  bool flag(std::string_view name) { return Xml::toFlag(text(name)); }
  std::string digits(std::string_view name) { return Xml::toDigits(text(name)); }

  // The count attribute of a list element such as <histories count="3">; the cursor moves
  // to the element. Below 1 when absent. Never more items than the answer has bytes, so a
  // forged count cannot make the caller add records without end.
  int listCount(std::string_view listName) {
    // The list element is found only when `count="` directly follows its name with one space. The
    // first such element in the answer is used.
    const std::size_t start = doc_.find(std::string("<").append(listName).append(" count=\""));
    if (start == std::string_view::npos) return 0;
    // Item reads start at the list element, so same-named elements earlier in the answer are not
    // taken as items.
    startCursorAt(start);
    const long long count = Xml::readCount(doc_, listName);
    // The count is clamped to between 0 and the answer's length. A count of -5 gives 0, and
    // 1000000 on a 2048-byte answer gives 2048.
    return static_cast<int>(std::clamp<long long>(count, 0, static_cast<long long>(doc_.size())));
  }

 private:
  std::string_view doc_;
  std::size_t limit_;
  bool cursorMode_ = false;
  std::size_t cursor_ = 0;
  // The keys view string literals, which live as long as the program.
  std::map<std::string_view, std::size_t> missedFrom_;  // names are the parsers' literals
};

bool pathExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link whose target is missing still counts as
  // existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

int AnswerParsers::parseLoginXml(LoginData& login, std::string_view text) {
  // Each field is searched from the start of the answer. A missing one gives empty text or the
  // converted empty text.
  ElementReader r(text, kTextLimit);
  login.setAccountId(r.text("account_id"));
  login.setLoginId(r.text("login_id"));
  login.setNickname(r.text("nickname"));
  login.setEmail(r.text("email"));
  login.setRegistration(r.character("registration"));
  login.setAuthority(r.character("authority"));
  login.setUserStatus(r.character("user_status"));
  return Code::kOk;
}

int AnswerParsers::parseMessageXml(NoticeList& list, std::string_view text) {
  ElementReader r(text, kMessageTextLimit);
  // With no `<messages count="` in the answer, the count is 0 and nothing is added.
  const int count = r.listCount("messages");
  for (int i = 0; i < count; ++i) {
    const std::size_t itemStart = r.position();
    NoticeData notice;
    const std::string messageId = r.text("message_id");
    notice.setMessageId(messageId);
    // The message id also serves as the notice id.
    notice.setNoticeId(messageId);
    notice.setTitle(r.text("title"));
    notice.setContents(r.text("contents"));
    notice.setImage(r.text("image"));
    notice.setUrl(r.text("url"));
    notice.setImageWidth(r.integer("image_width"));
    notice.setImageHeight(r.integer("image_height"));
    notice.setNext(r.flag("next"));
    notice.setStartDateTime(r.digits("start_date_time"));
    notice.setEndDateTime(r.digits("end_date_time"));
    notice.setArea(r.text("area"));
    notice.setNoticeType('2');             // a message
    // Checked after all the fields are read: an item with none of them left the cursor unmoved, so
    // no empty notice is added.
    if (r.position() == itemStart) break;  // past the last item
    const int rc = list.addNoticeData(&notice);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int AnswerParsers::parseUsageXml(NoticeList& list, std::string_view text, bool keepBelowThreshold) {
  ElementReader r(text, kTextLimit);
  NoticeData notice;
  const std::string thresholdText = r.text("threshold");
  // A missing threshold gives -1 and non-numeric text gives 0; both are below 1, so neither warns.
  // "3" warns.
  const int threshold = thresholdText.empty() ? -1 : std::atoi(thresholdText.c_str());
  notice.setThreshold(threshold);
  notice.setPlanName(r.text("plan_name"));
  notice.setPlanChangeUrl(r.text("plan_change_url"));
  notice.setCapacity(r.text("capacity"));
  notice.setUsedCapacity(r.text("used_capacity"));
  notice.setFreeSpace(r.text("free_space"));
  notice.setUsedRate(r.rate("used_rate"));
  notice.setMyUsedCapacity(r.text("my_used_capacity"));
  notice.setMyUsedRate(r.rate("my_used_rate"));
  notice.setOtherUsedCapacity(r.text("other_used_capacity"));
  notice.setOtherUsedRate(r.rate("other_used_rate"));

  const bool warning = threshold >= 1;
  // The title and the next flag both follow `warning`, so a warning notice always has next set.
  notice.setTitle(warning ? "空き容量が少なくなってきました" : "利用状況のご案内");
  notice.setNext(warning);
  notice.setArea("large");
  notice.setNoticeId(Common::getNowDate().substr(0, 6));  // one usage notice per month
  notice.setNoticeType('1');                              // usage
  // Below the threshold, and not asked to keep such notices, nothing is added and the result is
  // still kOk.
  if (!warning && !keepBelowThreshold) return Code::kOk;
  return list.addNoticeData(&notice);
}

int AnswerParsers::parseVersionXml(VersionData& version, std::string_view text) {
  ElementReader r(text, kTextLimit);
  version.setVersion(r.text("version"));
  const std::string url = r.text("download_url");
  // "https" also starts with "http". On a rejected address the version set above stays in
  // `version`, but no download URL or port is set.
  if (!url.starts_with("http")) {
    TESSARA_LOG_ERROR("parseVersionXml", Code::kSystem);
    return Code::kSystem;
  }
  version.setDownloadUrl(url);
  version.setDownloadPort(r.integer("download_port"));
  return Code::kOk;
}

int AnswerParsers::parseFileIdXml(std::string& id, std::string_view text) {
  ElementReader r(text, kTextLimit);
  id = r.text("file_id");
  return Code::kOk;
}

int AnswerParsers::parseFileListXml(FileList& list, std::string_view text) {
  // Folders and files each use their own reader, so each list gets its own cursor and its own
  // missed-name memory.
  ElementReader folders(text, kTextLimit);
  const int folderCount = folders.listCount("folders");
  for (int i = 0; i < folderCount; ++i) {
    const std::size_t itemStart = folders.position();
    FileData file;
    // '1' marks a folder entry here and '2' a file entry below. A folder's name comes from
    // folder_name.
    file.setType('1');
    file.setFileId(folders.text("file_id"));
    file.setFilePath(folders.path("file_path"));
    file.setFileType(folders.character("file_type"));
    file.setFileName(folders.text("folder_name"));
    file.setSaveTime(folders.digits("save_time"));
    file.setThumbUrl(folders.text("thumb_url"));
    if (folders.position() == itemStart) break;  // past the last item
    const int rc = list.addFileData(&file);
    if (rc != Code::kOk) return rc;
  }
  ElementReader files(text, kTextLimit);
  const int fileCount = files.listCount("files");
  for (int i = 0; i < fileCount; ++i) {
    const std::size_t itemStart = files.position();
    FileData file;
    file.setType('2');
    file.setFileId(files.text("file_id"));
    file.setFilePath(files.path("file_path"));
    file.setFileType(files.character("file_type"));
    file.setFileName(files.text("file_name"));
    // For a file, the upload time fills the save time; folders use save_time instead.
    file.setSaveTime(files.digits("upload_date_time"));
    file.setModifiedTime(files.digits("modified_time"));
    file.setFileSize(files.size("file_size"));
    file.setExtension(files.text("extension"));
    file.setThumbUrl(files.text("thumb_url"));
    file.setPreviewUrl(files.text("preview_url"));
    file.setShareStatus(files.character("share_status"));
    if (files.position() == itemStart) break;  // past the last item
    const int rc = list.addFileData(&file);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int AnswerParsers::parseFileDetailXml(FileData& file, std::string_view text) {
  ElementReader r(text, kTextLimit);
  // The detail fields are read from the top of the answer. The tags use a separate cursor reader
  // starting at the tags list.
  file.setFileId(r.text("file_id"));
  file.setFilePath(r.path("file_path"));
  file.setFileType(r.character("file_type"));
  const char folderFlg = r.character("folder_flg");
  file.setFolderFlg(folderFlg);
  file.setFileName(r.text("file_name"));
  file.setSaveTime(r.digits("save_time"));
  file.setModifiedTime(r.digits("modified_time"));
  file.setFileSize(r.size("file_size"));
  file.setExtension(r.text("extension"));
  file.setThumbUrl(r.text("thumb_url"));
  file.setPreviewUrl(r.text("preview_url"));
  file.setShareStatus(r.character("share_status"));

  ElementReader tags(text, kTextLimit);
  const int tagCount = tags.listCount("tags");
  for (int i = 0; i < tagCount; ++i) {
    const std::size_t itemStart = tags.position();
    TagData tag;
    tag.setTagName(tags.text("tag_name"));
    if (tags.position() == itemStart) break;  // past the last item
    const int rc = file.addTagData(&tag);
    if (rc != Code::kOk) return rc;
  }
  // The type changes only for folder_flg '1' or '2'; any other value leaves the file's type as it
  // was.
  if (folderFlg == '1' || folderFlg == '2') file.setType(folderFlg);
  return Code::kOk;
}

int AnswerParsers::parseTagListXml(TagList& list, std::string_view text) {
  ElementReader r(text, kTextLimit);
  const int count = r.listCount("tags");
  for (int i = 0; i < count; ++i) {
    const std::size_t itemStart = r.position();
    TagData tag;
    tag.setTagName(r.text("tag_name"));
    tag.setUseTime(r.text("use_time"));
    if (r.position() == itemStart) break;  // past the last item
    const int rc = list.addTagData(&tag);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int AnswerParsers::parseAutobackupStartXml(std::string& autobackupId, std::string_view text) {
  ElementReader r(text, kTextLimit);
  autobackupId = r.text("autobackup_id");
  return Code::kOk;
}

int AnswerParsers::parseAutobackupEndXml(HistoryData& history, std::string_view text) {
  ElementReader r(text, kTextLimit);
  history.setAutobackupId(r.text("autobackup_id"));
  history.setClientAutobackupId(r.text("client_autobackup_id"));
  // The client's own record of the run wins where it has one.
  const std::string startAt = r.digits("backup_start_at");
  // The service's value fills in only what the client left empty, or for count and size, below 1.
  // For example, a client count of 0 takes the service's count. The destination folder, status and
  // error status always come from the service.
  if (history.getStartAt().empty()) history.setStartAt(startAt);
  const std::string endAt = r.digits("backup_end_at");
  if (history.getEndAt().empty()) history.setEndAt(endAt);
  const std::string fromFolder = r.text("from_folder");
  if (history.getFromFolder().empty()) history.setFromFolder(fromFolder);
  history.setToFolder(r.text("to_folder"));
  const int fileCount = r.integer("backup_file_count");
  if (history.getFileCount() < 1) history.setFileCount(fileCount);
  const long long fileSize = r.size("backup_file_size");
  if (history.getFileSize() < 1) history.setFileSize(fileSize);
  history.setStatus(r.character("status"));
  history.setErrorStatus(r.character("error_status"));
  return Code::kOk;
}

int AnswerParsers::parseAutobackupHistoryListXml(HistoryList& list, std::string_view text) {
  ElementReader r(text, kTextLimit);
  const int count = r.listCount("histories");
  for (int i = 0; i < count; ++i) {
    const std::size_t itemStart = r.position();
    HistoryData history;
    history.setAutobackupId(r.text("autobackup_id"));
    history.setClientAutobackupId(r.text("client_autobackup_id"));
    history.setStartAt(r.digits("backup_start_at"));
    history.setEndAt(r.digits("backup_end_at"));
    history.setFromFolder(r.text("from_folder"));
    history.setToFolder(r.text("to_folder"));
    history.setFileCount(r.integer("backup_file_count"));
    history.setFileSize(r.size("backup_file_size"));
    history.setFileSizeText(r.text("backup_file_size_text"));
    history.setStatus(r.character("status"));
    history.setErrorStatus(r.character("error_status"));
    if (r.position() == itemStart) break;               // past the last item
    const int rc = list.addHistoryData(&history, '2');  // appended: the service's order
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int AnswerParsers::parseAutobackupHistoryDetailListXml(BackupFileList& list,
                                                       std::string_view text) {
  ElementReader r(text, kTextLimit);
  const int count = r.listCount("backup_files");
  for (int i = 0; i < count; ++i) {
    const std::size_t itemStart = r.position();
    BackupFileData file;
    file.setFileId(r.text("file_id"));
    file.setFilePath(r.path("file_path"));
    file.setFileName(r.text("file_name"));
    file.setFileSize(r.size("file_size"));
    file.setFileRelativePath(r.path("file_relative_path"));
    file.setToRelativePath(r.path("backup_relative_path"));
    file.setStatus(r.character("status"));
    if (r.position() == itemStart) break;  // past the last item
    const int rc = list.addBackupFileData(&file);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int AnswerParsers::parseRestorePointListXml(RestorePointList& list, std::string_view text) {
  ElementReader r(text, kTextLimit);
  const int count = r.listCount("restore_points");
  for (int i = 0; i < count; ++i) {
    const std::size_t itemStart = r.position();
    RestorePointData point;
    point.setTargetDate(r.digits("target_date"));
    if (r.position() == itemStart) break;  // past the last item
    const int rc = list.addRestorePointData(&point);
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int AnswerParsers::parseRestoreFileListXml(BackupFileList& list, std::string_view text,
                                           std::string_view localRestoreFolder) {
  // The totals are read by a top-of-answer reader, separate from the item reader's cursor.
  ElementReader totals(text, kTextLimit);
  const int fileCount = totals.integer("backup_file_count");
  list.setFileCount(fileCount);
  list.setFileSize(totals.integer("backup_file_size"));
  list.setFileSizeText(totals.text("backup_file_size_text"));

  ElementReader r(text, kTextLimit);
  const int count = r.listCount("backup_files");
  int read = 0;
  // `read` counts only the items that were added. A break or a failed add leaves it at the number
  // added so far.
  for (int i = 0; i < count; ++i, ++read) {
    const std::size_t itemStart = r.position();
    BackupFileData file;
    file.setFileId(r.text("file_id"));
    file.setFilePath(r.path("file_path"));
    const std::string relativePath = r.path("file_relative_path");
    file.setFileRelativePath(relativePath);
    file.setFileName(r.text("file_name"));
    file.setFileSize(r.size("file_size"));
    file.setFolderFlg(r.flag("folder_flg"));
    file.setAtime(r.integer("atime"));
    file.setMtime(r.integer("mtime"));
    file.setHiddenFlg(r.flag("hidden_flg"));
    if (r.position() == itemStart) break;  // past the last item
    // The local path is the restore folder, a '/', and the relative path with every ':' turned
    // into '/'. For example, "/tmp/r" and "docs:a.txt" give "/tmp/r/docs/a.txt". The file is
    // marked as a target when something exists there.
    if (!localRestoreFolder.empty()) {
      std::string local(localRestoreFolder);
      local.push_back('/');
      std::string relative = relativePath;
      std::replace(relative.begin(), relative.end(), ':', '/');
      local.append(relative);
      file.setTarget(pathExists(local));
    }
    file.setStatus('5');  // not run yet
    const int rc = list.addBackupFileData(&file);
    if (rc != Code::kOk) return rc;
  }
  // Example: 12 items read and a file count of 10 give a folder count of 2.
  list.setFolderCount(read - fileCount);  // of the items there, not of a forged count
  return Code::kOk;
}
