#pragma once
#include <atomic>
#include <cstdint>

class NoticeList;

// Which notice is on screen (`m_iDisplayNoticeIdx`, -1 for none) and which comes next: the
// first notice at or after the index whose id is not among the reads. The list is borrowed and
// must outlive the cursor. Main thread only, except isShowing (any thread).
class NoticeCursor {
 public:
  explicit NoticeCursor(NoticeList& list) : list_(list) {}

  std::int32_t getDisplayNoticeIdx() const { return index_.load(); }
  // A notice is on screen (or its read entry could not be saved): polls fetch nothing.
  bool isShowing() const { return index_.load() >= 0; }
  // Nothing on screen (login, logout).
  void reset() { index_.store(-1); }

  // A fetch succeeded: `fetched`'s notices replace the list's (the reads stay) and the index
  // starts at 0. Answers what searchDispNoticeForm answers.
  std::int32_t takeFetched(const NoticeList& fetched);

  // The index of the notice to open, or -1 (and the index becomes -1) when every notice from
  // the index on is read. Does nothing and answers -1 while the index is negative.
  std::int32_t searchDispNoticeForm();

  // The notice window has closed. A notice whose read flag is set is recorded as read (the
  // read-notice file is saved); then the next unread notice is searched. Answers 0 with
  // `toOpen` the index to open or -1; or the code of a failed save, with the index left at
  // that notice and `toOpen` -1.
  int closedNoticeForm(std::int32_t& toOpen);

 private:
  NoticeList& list_;
  std::atomic<std::int32_t> index_{-1};
};
