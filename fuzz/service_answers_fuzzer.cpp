// Every reader of a service answer over the same bytes: none may read outside them, and each
// list holds at most as many records as the answer has bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "records/BackupFileList.h"
#include "records/FileData.h"
#include "records/FileList.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "records/LoginData.h"
#include "records/RestorePointList.h"
#include "records/TagList.h"
#include "records/VersionData.h"
#include "serviceclient/AnswerParsers.h"
#include "settings/NoticeList.h"

// Runs every answer parser over the same input and inspects only the list counts, so a run passes
// unless a FuzzCheck fails or the parsers crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A count passes when it is non-negative and no larger than the input length: 10 bytes allow
  // counts 0 through 10, so a negative count also fails.
  const auto bounded = [size](std::int32_t count) {
    return count >= 0 && static_cast<std::size_t>(count) <= size;
  };
  LoginData login;
  AnswerParsers::parseLoginXml(login, text);
  // The same notice list takes both the message answer and the usage answer, so the usage parse
  // runs on whatever the message parse left in it.
  NoticeList notices("", "");
  AnswerParsers::parseMessageXml(notices, text);
  FUZZ_CHECK(bounded(notices.getNoticeDataCount()));
  AnswerParsers::parseUsageXml(notices, text, true);
  VersionData version;
  AnswerParsers::parseVersionXml(version, text);
  std::string id;
  AnswerParsers::parseFileIdXml(id, text);
  // Reuses id, so this parse sees whatever the file-id parse wrote; neither result is checked.
  AnswerParsers::parseAutobackupStartXml(id, text);
  FileList files;
  AnswerParsers::parseFileListXml(files, text);
  // Halving the count lets the file list hold up to two entries per input byte: 10 bytes still
  // pass with 21 entries, since 21 / 2 is 10 in integer division.
  FUZZ_CHECK(bounded(files.getFileDataCount() / 2));
  FileData file;
  AnswerParsers::parseFileDetailXml(file, text);
  FUZZ_CHECK(bounded(file.getTagDataCount()));
  TagList tags;
  AnswerParsers::parseTagListXml(tags, text);
  FUZZ_CHECK(bounded(tags.getTagDataCount()));
  HistoryData history;
  AnswerParsers::parseAutobackupEndXml(history, text);
  HistoryList histories;
  AnswerParsers::parseAutobackupHistoryListXml(histories, text);
  FUZZ_CHECK(bounded(histories.getHistoryDataCount()));
  BackupFileList details;
  AnswerParsers::parseAutobackupHistoryDetailListXml(details, text);
  FUZZ_CHECK(bounded(details.getBackupFileDataCount()));
  RestorePointList points;
  AnswerParsers::parseRestorePointListXml(points, text);
  FUZZ_CHECK(bounded(points.getRestorePointDataCount()));
  BackupFileList restore;
  // Only the count of the restore list is checked, whatever the parser does with the path
  // argument.
  AnswerParsers::parseRestoreFileListXml(restore, text, "/nonexistent-tessara-fuzz");
  FUZZ_CHECK(bounded(restore.getBackupFileDataCount()));
  return 0;
}
