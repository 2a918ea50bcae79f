#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class TagList;

// The paths, query strings and bodies of the service requests, byte for byte. Pure text
// building: nothing here touches the network, so every request's wire form can be checked
// on its own. Texts are UTF-8; where a value is normalised (NFC) or percent-encoded the
// function says so. A path always starts with "/service/orb/".
namespace RequestBodies {

inline constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kBoundary = "----------ThIs_Is_tHe_bouNdaRY";
// "multipart/form-data; boundary=" + kBoundary
std::string multipartContentType();

// The NFC form of text, whole.
std::string toWire(std::string_view text);
// toWire, then percent-encoded.
std::string encodeValue(std::string_view text);

// ---- Session ----
// "login_id=<enc>&password=<enc>"
std::string loginBody(std::string_view loginId, std::string_view password);

// ---- Storage ----
// "/service/orb/defaultfolder?model_number=<enc>&target_folder=<as is>"
std::string setUploadFolderPath(std::string_view modelNumber, std::string_view targetFolder);
// "/service/orb/folder[/<id>]/list?order_by=..&sort_by=..&limit=..&offset=..&kind=..
//  &from_date_time=..&to_date_time=..[&file_type[]=<c>]..." -- nothing encoded; a negative limit
// is sent as 0 and a negative offset as an empty value.
std::string fileListPath(std::string_view folderId, std::string_view orderBy,
                         std::string_view sortBy, int limit, long long offset,
                         std::string_view kind, std::string_view fromDateTime,
                         std::string_view toDateTime, std::string_view fileTypes);
std::string fileDetailPath(std::string_view fileId);
std::string createFolderPath(std::string_view parentFolderId);
// "folder_name=<enc>&exists_flg=1&file_type=<c>[&tag[]=<enc>]...&atime=..&mtime=..&hidden_flg=.."
// A negative time is sent as an empty value.
std::string createFolderBody(std::string_view folderName, char fileType, const TagList* tags,
                             long atime, long mtime, bool hidden);
std::string uploadPath(std::string_view folderId);
std::string tagListPath(std::string_view orderBy, std::string_view sortBy);

// A multipart body around one file part. The part's bytes go between head and tail; they are
// kept apart so a 2 MiB part is never copied into a body buffer.
struct MultipartBody {
  std::string head;
  std::string tail;
  std::uint64_t size(std::uint64_t partBytes) const {
    return head.size() + partBytes + tail.size();
  }
};
// Tag fields, then the "upload_file" field with the part's byte count.
MultipartBody uploadBody(std::string_view fileName, std::uint64_t partBytes, const TagList* tags);

// ---- Automatic backup ----
std::string autobackupStartBody(std::string_view clientAutobackupId, std::string_view fromFolder,
                                std::string_view toFolderId, int fileCount, long long fileSize);
std::string autobackupUploadPath(std::string_view folderId);
// file_relative_path, atime, mtime, hidden_flg, then the "upload_file" field.
MultipartBody autobackupUploadBody(std::string_view relativePath, long atime, long mtime,
                                   bool hidden, std::string_view fileName, std::uint64_t partBytes);
// "error_status=" and the character; the zero character adds nothing.
std::string autobackupEndBody(char errorStatus);
std::string autobackupDownloadPath(std::string_view fileId, std::string_view targetDate);
// "?limit=..&offset=.." rules as for the file list.
std::string historyListPath(int limit, long long offset);
std::string historyDetailListPath(std::string_view autobackupId, int limit, long long offset);
std::string restorePointListPath(std::string_view folderId);
std::string restoreFileListPath(std::string_view folderId, std::string_view targetDate, int limit,
                                long long offset);

}  // namespace RequestBodies
