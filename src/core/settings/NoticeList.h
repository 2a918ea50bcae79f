#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "records/NoticeData.h"
#include "records/OwnedList.h"
#include "records/ReadNoticeData.h"
#include "records/TextArg.h"

// The current notices of one account and the notices it has read. The reads persist in
// "ORBReadNotice.dat" in the account's directory (see getReadNoticeFilepath).
// Main thread only.
class NoticeList {
 public:
  static constexpr const char* kFileName = "ORBReadNotice.dat";
  static constexpr std::size_t kMaxAccountId = 32;
  static constexpr std::size_t kMaxSaveDirPath = 1024;

  // Either may be null (left empty). Longer texts are cut to 32 and 1024 bytes.
  NoticeList(TextArg accountId, TextArg saveDirPath);

  const std::string& getAccountId() const { return accountId_; }
  const std::string& getSaveDirPath() const { return saveDirPath_; }

  std::int32_t getNoticeDataCount() const { return notices_.size(); }
  // Stores a copy. 0, 1001 for null, 1002 when memory runs out (logged).
  int addNoticeData(const NoticeData* notice);
  int addNoticeData(const NoticeData& notice) { return addNoticeData(&notice); }
  NoticeData* getNoticeData(std::int32_t index) const { return notices_.get(index); }
  void releaseNoticeDataList() { notices_.clear(); }

  std::int32_t getReadNoticeDataCount() const { return reads_.size(); }
  int addReadNoticeData(const ReadNoticeData* read);
  int addReadNoticeData(const ReadNoticeData& read) { return addReadNoticeData(&read); }
  ReadNoticeData* getReadNoticeData(std::int32_t index) const { return reads_.get(index); }
  void releaseReadNoticeDataList() { reads_.clear(); }

  // True when some read entry has exactly this id.
  bool checkRead(std::string_view noticeId) const;
  // Records the notice as read now and saves, unless it is already read (then 0, nothing
  // written). 1001 for a null or empty id; otherwise the result of save.
  int readNotice(TextArg noticeId);

  // saveDirPath (or the real working directory when empty) + "/" + accountId + "/" +
  // "ORBReadNotice.dat", creating the directories. 1203 (out empty) when one cannot be made.
  int getReadNoticeFilepath(std::string& out) const;
  // Appends the file's entries to the reads. A missing file is no reads (0); 1101 when it
  // cannot be opened, 1102 when it cannot be read. A damaged file keeps the entries read before the
  // damage.
  int load();
  // Writes the reads through the backup-and-replace save (1101, 1103, 1104, 1105).
  int save() const;

  // The file's bytes for these reads, and the reverse. decode appends the entries it can read
  // completely and stops at the first that does not fit.
  std::string encode() const;
  int decode(std::string_view bytes);

 private:
  std::string accountId_;
  std::string saveDirPath_;
  OwnedList<NoticeData> notices_;
  OwnedList<ReadNoticeData> reads_;
};
