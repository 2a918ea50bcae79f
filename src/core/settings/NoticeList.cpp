/*
 * Holds one account's fetched notices and its read records, and persists only the reads.
 * readNotice adds a record and saves the whole set through encode and SafeSave; load reads the
 * file back through decode, appending to whatever reads are already held.
 */
#include "settings/NoticeList.h"

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"

NoticeList::NoticeList(TextArg accountId, TextArg saveDirPath)
    : accountId_(accountId.view().substr(0, kMaxAccountId)),
      saveDirPath_(saveDirPath.view().substr(0, kMaxSaveDirPath)) {}

int NoticeList::addNoticeData(const NoticeData* notice) {
  int rc = notices_.add(notice);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addNoticeData", rc);
  return rc;
}

int NoticeList::addReadNoticeData(const ReadNoticeData* read) {
  int rc = reads_.add(read);
  if (rc != Code::kOk) TESSARA_LOG_ERROR("addReadNoticeData", rc);
  return rc;
}

bool NoticeList::checkRead(std::string_view noticeId) const {
  for (std::int32_t i = 0; i < reads_.size(); ++i) {
    if (reads_.get(i)->getNoticeId() == noticeId) return true;
  }
  return false;
}

int NoticeList::readNotice(TextArg noticeId) {
  if (noticeId.empty()) {
    TESSARA_LOG_ERROR("readNotice", Code::kBadArgument);
    return Code::kBadArgument;
  }
  // The duplicate check keeps each id once among the reads and avoids rewriting the file when the
  // same notice is closed twice.
  if (checkRead(noticeId.view())) return Code::kOk;
  ReadNoticeData read;
  read.setNoticeId(noticeId);
  read.setReadDateTime(Common::getNowDate());
  int rc = addReadNoticeData(read);
  // If the save fails the new record stays in memory, so checkRead already answers true for this
  // id.
  if (rc != Code::kOk) return rc;
  return save();
}

int NoticeList::getReadNoticeFilepath(std::string& out) const {
  return getSettingsFilepath(out, saveDirPath_, accountId_, true, kFileName,
                             "getReadNoticeFilepath");
}

std::string NoticeList::encode() const {
  ByteWriter writer;
  // Layout: the count, then for each read its id text and date text, in list order; decode reads
  // back the same order.
  writer.writeInt32(reads_.size());
  for (std::int32_t i = 0; i < reads_.size(); ++i) {
    const ReadNoticeData* read = reads_.get(i);
    writer.writeText(read->getNoticeId());
    writer.writeText(read->getReadDateTime());
  }
  return writer.data();
}

int NoticeList::decode(std::string_view bytes) {
  ByteReader reader(bytes);
  std::int32_t count = 0;
  // A file too short to hold the count yields no reads and still answers 0.
  if (!reader.readInt32(count)) return Code::kOk;
  // The count is unsigned on disk; the entries that are really there bound the loop.
  std::uint32_t remaining = static_cast<std::uint32_t>(count);
  for (; remaining > 0; --remaining) {
    std::string noticeId;
    std::string readDateTime;
    if (!reader.readText(noticeId) || !reader.readText(readDateTime)) break;
    ReadNoticeData read;
    read.setNoticeId(noticeId);
    read.setReadDateTime(readDateTime);
    int rc = addReadNoticeData(read);
    // A failed append stops decoding with that code, keeping the entries appended before it.
    if (rc != Code::kOk) return rc;
  }
  return Code::kOk;
}

int NoticeList::load() {
  std::string path;
  int rc = getReadNoticeFilepath(path);
  if (rc != Code::kOk) return rc;
  std::string bytes;
  rc = SafeSave::readAll(SafeSave::pathForLoad(path), bytes);
  if (rc == Code::kNoSuchPath) return Code::kOk;
  if (rc != Code::kOk) {  // 1101 cannot open, 1102 cannot read
    Log::writeErrorLog(__FILE__, "load", __LINE__, Error::getErrorMessage(rc), path.c_str());
    return rc;
  }
  return decode(bytes);
}

int NoticeList::save() const {
  std::string path;
  int rc = getReadNoticeFilepath(path);
  if (rc != Code::kOk) return rc;
  return SafeSave::save(path, encode());
}
