/*
 * Builds the request paths, query strings and form bodies for the service's operations. Text
 * values go through toWire first and, in URL-encoded bodies, through the percent-encoder after
 * that; ids, sort keys and dates are appended as given. Uploads use multipart/form-data with the
 * fixed kBoundary and come back as a head and a tail, so the part's file bytes can be sent between
 * them.
 */
#include "serviceclient/RequestBodies.h"

#include <cstdio>

#include "foundation/Common.h"
#include "records/TagList.h"
#include "serviceclient/CURLEncode.h"

namespace RequestBodies {
namespace {

// Multipart lines end with CR LF, as the form-data format requires.
constexpr std::string_view kCrlf = "\r\n";

std::string number(long long value) { return std::to_string(value); }

// The service reads a negative paging value as "not given": offset empty, limit 0.
std::string limitText(int limit) { return number(limit < 0 ? 0 : limit); }
// Example: offset -1 gives "offset=" with nothing after it, and limit -5 gives "limit=0".
std::string offsetText(long long offset) { return offset < 0 ? std::string() : number(offset); }
// The same rule for atime and mtime: -1 sends an empty value.
std::string timeText(long value) { return value < 0 ? std::string() : number(value); }

// One text part: the boundary line, the Content-Disposition header, a blank line, then the value
// and its line end.
void appendField(std::string& body, std::string_view name, std::string_view value) {
  body.append("--").append(kBoundary).append(kCrlf);
  body.append("Content-Disposition: form-data; name=\"").append(name).append("\"").append(kCrlf);
  body.append(kCrlf);
  body.append(value).append(kCrlf);
}

// The headers end with the blank line, so the caller sends exactly partBytes file bytes straight
// after the head, matching the Content-Length given here. The file name is converted and quoted
// but not percent-encoded.
void appendFilePartHead(std::string& body, std::string_view fileName, std::uint64_t partBytes) {
  body.append("--").append(kBoundary).append(kCrlf);
  body.append("Content-Disposition: form-data; name=\"upload_file\"; filename=\"")
      .append(toWire(fileName))
      .append("\"")
      .append(kCrlf);
  body.append("Content-Type: application/octet-stream").append(kCrlf);
  body.append("Content-Transfer-Encoding: binary").append(kCrlf);
  body.append("Content-Length: ").append(std::to_string(partBytes)).append(kCrlf);
  body.append(kCrlf);
}

// Begins with CR LF to end the file bytes, then the closing boundary marked by its trailing "--".
std::string closingTail() {
  std::string tail(kCrlf);
  tail.append("--").append(kBoundary).append("--").append(kCrlf);
  return tail;
}

}  // namespace

std::string multipartContentType() {
  return std::string("multipart/form-data; boundary=").append(kBoundary);
}

// Converts the whole view (npos length) through Common::mallocSjisToUtf8; its status is discarded,
// so whatever text that call returns is used.
std::string toWire(std::string_view text) {
  int status = 0;
  return Common::mallocSjisToUtf8(status, text, std::string::npos);
}

// Conversion comes first, so the percent escapes stand for the converted bytes.
std::string encodeValue(std::string_view text) { return CURLEncode::encode(toWire(text)); }

// Both values are encoded, so an "&" or "=" in a password cannot split the form into extra fields.
std::string loginBody(std::string_view loginId, std::string_view password) {
  std::string body("login_id=");
  body.append(encodeValue(loginId)).append("&password=").append(encodeValue(password));
  return body;
}

std::string setUploadFolderPath(std::string_view modelNumber, std::string_view targetFolder) {
  std::string path("/service/orb/defaultfolder?model_number=");
  // model_number is percent-encoded; target_folder is appended as given.
  path.append(encodeValue(modelNumber)).append("&target_folder=").append(targetFolder);
  return path;
}

std::string fileListPath(std::string_view folderId, std::string_view orderBy,
                         std::string_view sortBy, int limit, long long offset,
                         std::string_view kind, std::string_view fromDateTime,
                         std::string_view toDateTime, std::string_view fileTypes) {
  std::string path("/service/orb/folder");
  // An empty folderId drops this segment, giving "/service/orb/folder/list?...".
  if (!folderId.empty()) path.append("/").append(folderId);
  path.append("/list?order_by=").append(orderBy);
  path.append("&sort_by=").append(sortBy);
  path.append("&limit=").append(limitText(limit));
  path.append("&offset=").append(offsetText(offset));
  path.append("&kind=").append(kind);
  path.append("&from_date_time=").append(fromDateTime);
  path.append("&to_date_time=").append(toDateTime);
  // Each byte of fileTypes becomes its own array parameter: "12" gives
  // "&file_type[]=1&file_type[]=2", and an empty string adds none.
  for (char type : fileTypes) path.append("&file_type[]=").push_back(type);
  return path;
}

std::string fileDetailPath(std::string_view fileId) {
  return std::string("/service/orb/file/").append(fileId);
}

std::string createFolderPath(std::string_view parentFolderId) {
  return std::string("/service/orb/folder/").append(parentFolderId);
}

std::string createFolderBody(std::string_view folderName, char fileType, const TagList* tags,
                             long atime, long mtime, bool hidden) {
  std::string body("folder_name=");
  body.append(encodeValue(folderName));
  // exists_flg is always 1, and fileType is sent as a single character.
  body.append("&exists_flg=1&file_type=").push_back(fileType);
  if (tags) {
    // Null entries from getTagData are skipped; each tag name becomes one more tag[] field.
    for (std::int32_t i = 0; i < tags->getTagDataCount(); ++i) {
      const TagData* tag = tags->getTagData(i);
      if (tag) body.append("&tag[]=").append(encodeValue(tag->getTagName()));
    }
  }
  body.append("&atime=").append(timeText(atime));
  body.append("&mtime=").append(timeText(mtime));
  body.append("&hidden_flg=").append(hidden ? "1" : "0");
  return body;
}

std::string uploadPath(std::string_view folderId) {
  return std::string("/service/orb/folder/").append(folderId).append("/upload");
}

std::string tagListPath(std::string_view orderBy, std::string_view sortBy) {
  std::string path("/service/orb/tag?order_by=");
  path.append(orderBy).append("&sort_by=").append(sortBy);
  return path;
}

// Tag fields come before the file part; their names are converted but not percent-encoded, since
// multipart values carry raw text.
MultipartBody uploadBody(std::string_view fileName, std::uint64_t partBytes, const TagList* tags) {
  MultipartBody body;
  if (tags) {
    for (std::int32_t i = 0; i < tags->getTagDataCount(); ++i) {
      const TagData* tag = tags->getTagData(i);
      if (tag) appendField(body.head, "tag[]", toWire(tag->getTagName()));
    }
  }
  appendFilePartHead(body.head, fileName, partBytes);
  body.tail = closingTail();
  return body;
}

std::string autobackupStartBody(std::string_view clientAutobackupId, std::string_view fromFolder,
                                std::string_view toFolderId, int fileCount, long long fileSize) {
  std::string body("client_autobackup_id=");
  body.append(clientAutobackupId);
  // Only from_folder goes through toWire; the ids and the counts are appended as they come.
  body.append("&from_folder=").append(toWire(fromFolder));
  body.append("&to_folder_id=").append(toFolderId);
  body.append("&backup_file_count=").append(number(fileCount));
  body.append("&backup_file_size=").append(number(fileSize));
  return body;
}

std::string autobackupUploadPath(std::string_view folderId) {
  return std::string("/service/orb/autobackup/").append(folderId).append("/upload");
}

MultipartBody autobackupUploadBody(std::string_view relativePath, long atime, long mtime,
                                   bool hidden, std::string_view fileName,
                                   std::uint64_t partBytes) {
  MultipartBody body;
  // Each metadata value travels as its own form-data part ahead of the file part.
  appendField(body.head, "file_relative_path", toWire(relativePath));
  appendField(body.head, "atime", number(atime));
  appendField(body.head, "mtime", number(mtime));
  appendField(body.head, "hidden_flg", hidden ? "1" : "0");
  appendFilePartHead(body.head, fileName, partBytes);
  body.tail = closingTail();
  return body;
}

std::string autobackupEndBody(char errorStatus) {
  std::string body("error_status=");
  // A '\0' status sends "error_status=" with an empty value; any other status is sent as its
  // single character.
  if (errorStatus != '\0') body.push_back(errorStatus);
  return body;
}

std::string autobackupDownloadPath(std::string_view fileId, std::string_view targetDate) {
  std::string path("/service/orb/autobackup/");
  path.append(fileId).append("/download?target_date=").append(targetDate);
  return path;
}

std::string historyListPath(int limit, long long offset) {
  std::string path("/service/orb/autobackup/history?limit=");
  path.append(limitText(limit)).append("&offset=").append(offsetText(offset));
  return path;
}

std::string historyDetailListPath(std::string_view autobackupId, int limit, long long offset) {
  std::string path("/service/orb/autobackup/");
  path.append(autobackupId).append("/history?limit=").append(limitText(limit));
  path.append("&offset=").append(offsetText(offset));
  return path;
}

std::string restorePointListPath(std::string_view folderId) {
  return std::string("/service/orb/autobackup/").append(folderId).append("/restorepoint");
}

std::string restoreFileListPath(std::string_view folderId, std::string_view targetDate, int limit,
                                long long offset) {
  std::string path("/service/orb/autobackup/");
  // fileId and target_date are appended without encoding.
  path.append(folderId).append("/restore?target_date=").append(targetDate);
  path.append("&limit=").append(limitText(limit));
  path.append("&offset=").append(offsetText(offset));
  return path;
}

}  // namespace RequestBodies
