/*
 * Derives display and identity values from one history run: a size text, a restore id hashed
 * together with a per-process nonce, status labels, and the start time as seconds. The label
 * helpers map status chars to fixed texts and return null or "" for unknown ones, which the
 * callers use to leave `out` untouched.
 */
#include "records/HistoryData.h"

#include <ctime>

#include "foundation/Common.h"
#include "foundation/Error.h"
#include "foundation/md5.h"
#include "records/ClientIdNonce.h"

namespace {

const char* statusText(char status) {
  switch (status) {
    case '0':
      return "実行中";
    case '1':
      return "完了";
    case '2':
      return "未完了";
    case '3':
      return "未実行";
    default:
      return nullptr;
  }
}

const char* errorStatusText(char errorStatus) {
  switch (errorStatus) {
    case '1':
      return "(中断)";
    case '2':
      return "(容量不足)";
    case '3':
      return "(禁止文字検出)";
    case '9':
      return "(不慮の事態)";
    default:
      return "";
  }
}

// Reads `count` decimal digits starting at `from`, with no checks of its own; the caller has
// already verified the digits. For "123456", from 2 and count 2 give 34.
int digits(const std::string& text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

void HistoryData::setFileSize(std::int64_t value) {
  fileSize_ = value;
  std::string text;
  // When no text can be made, the previous size text is kept, not cleared.
  if (Common::getSizeText(text, value) == Code::kOk) fileSizeText_ = text;
}

int HistoryData::makeClientRestoreId(std::string& out) const {
  // The nonce makes two ids built from the same start, source and target differ, so the id cannot
  // be rebuilt from these fields alone.
  out = MD5String("ClientRestoreId|" + startAt_ + "|" + fromFileId_ + "|" + toFolder_ +
                  clientIdNonce());
  return Code::kOk;
}

int HistoryData::getStatusText(std::string& out) const {
  if (const char* text = statusText(status_)) out = text;
  return Code::kOk;
}

int HistoryData::getStatusAndErrorStatusText(std::string& out) const {
  if (const char* text = statusText(status_)) {
    out = text;
    out += errorStatusText(errorStatus_);
  }
  return Code::kOk;
}

std::int64_t HistoryData::getStartAtToTimeT() const {
  // A shorter text or a non-digit among the first 14 characters yields 0 rather than a partial
  // time. Characters after the 14th are ignored.
  if (startAt_.size() < 14) return 0;
  for (std::size_t i = 0; i < 14; ++i) {
    if (startAt_[i] < '0' || startAt_[i] > '9') return 0;
  }
  std::tm tm{};
  tm.tm_year = digits(startAt_, 0, 4) - 1900;
  tm.tm_mon = digits(startAt_, 4, 2) - 1;
  tm.tm_mday = digits(startAt_, 6, 2);
  tm.tm_hour = digits(startAt_, 8, 2);
  tm.tm_min = digits(startAt_, 10, 2);
  tm.tm_sec = digits(startAt_, 12, 2);
  tm.tm_isdst = -1;  // the system decides whether daylight saving applies
  // mktime normalises out-of-range fields, so month digits "13" roll into January of the next
  // year. It returns -1 when the time cannot be represented.
  return static_cast<std::int64_t>(std::mktime(&tm));
}
