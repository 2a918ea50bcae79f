/*
 * Walks the list's current notices in order, showing at most one at a time and skipping those
 * already recorded as read; index_ is the notice on screen and -1 means none. takeFetched restarts
 * the walk at 0, and closedNoticeForm records the closed notice and moves past it.
 */
#include "settings/NoticeCursor.h"

#include "foundation/Error.h"
#include "settings/NoticeList.h"

std::int32_t NoticeCursor::takeFetched(const NoticeList& fetched) {
  list_.releaseNoticeDataList();
  for (std::int32_t i = 0; i < fetched.getNoticeDataCount(); ++i)
    list_.addNoticeData(fetched.getNoticeData(i));
  if (list_.getNoticeDataCount() == 0) {
    index_.store(-1);
    return -1;
  }
  index_.store(0);
  return searchDispNoticeForm();
}

std::int32_t NoticeCursor::searchDispNoticeForm() {
  std::int32_t index = index_.load();
  if (index < 0) return -1;
  for (; index < list_.getNoticeDataCount(); ++index) {
    if (!list_.checkRead(list_.getNoticeData(index)->getNoticeId())) {
      index_.store(index);
      return index;
    }
  }
  index_.store(-1);
  return -1;
}

int NoticeCursor::closedNoticeForm(std::int32_t& toOpen) {
  toOpen = -1;
  const std::int32_t index = index_.load();
  const NoticeData* notice = list_.getNoticeData(index);
  if (!notice) {
    index_.store(-1);
    return Code::kOk;
  }
  if (notice->getNoticeRead() && !notice->getNoticeId().empty()) {
    const int rc = list_.readNotice(notice->getNoticeId());
    if (rc != Code::kOk) return rc;
  }
  // With 3 notices and the last one (index 2) closing, nothing follows, so the cursor goes to -1
  // without a search.
  if (index + 1 >= list_.getNoticeDataCount()) {
    index_.store(-1);
    return Code::kOk;
  }
  index_.store(index + 1);
  toOpen = searchDispNoticeForm();
  return Code::kOk;
}
