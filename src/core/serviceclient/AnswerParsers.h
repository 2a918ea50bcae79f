#pragma once
#include <string>
#include <string_view>

class LoginData;
class NoticeList;
class VersionData;
class FileData;
class FileList;
class TagList;
class HistoryData;
class HistoryList;
class BackupFileList;
class RestorePointList;

// Readers of the service's XML answers. Not an XML parser: each element is the text between
// the first "<name>" and the next "</name>", entity-decoded; a missing element reads as empty
// (0, '\0' or false). They never read outside `text`, so a damaged answer gives empty fields,
// never a crash. Each returns 0, or the code of a failed list insertion.
class AnswerParsers {
 public:
  // Session and account
  static int parseLoginXml(LoginData& login, std::string_view text);
  static int parseMessageXml(NoticeList& list, std::string_view text);
  // keepBelowThreshold: keep a usage notice whose threshold is below 1 (a plain usage report).
  static int parseUsageXml(NoticeList& list, std::string_view text, bool keepBelowThreshold);
  // 9999 (logged, nothing more stored) when download_url does not begin with "http".
  static int parseVersionXml(VersionData& version, std::string_view text);

  // Storage: the file_id element into id.
  static int parseFileIdXml(std::string& id, std::string_view text);
  static int parseFileListXml(FileList& list, std::string_view text);
  static int parseFileDetailXml(FileData& file, std::string_view text);
  static int parseTagListXml(TagList& list, std::string_view text);

  // Automatic backup
  static int parseAutobackupStartXml(std::string& autobackupId, std::string_view text);
  static int parseAutobackupEndXml(HistoryData& history, std::string_view text);
  static int parseAutobackupHistoryListXml(HistoryList& list, std::string_view text);
  static int parseAutobackupHistoryDetailListXml(BackupFileList& list, std::string_view text);
  static int parseRestorePointListXml(RestorePointList& list, std::string_view text);
  // localRestoreFolder not empty: each item's target flag tells whether its relative path
  // already exists below that folder.
  static int parseRestoreFileListXml(BackupFileList& list, std::string_view text,
                                     std::string_view localRestoreFolder);
};
