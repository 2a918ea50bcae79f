#pragma once
#include <functional>
#include <mutex>

#include "records/HistoryList.h"

// A backup or restore history list that several runs and the main thread change. One mutex is
// held across each change and its save, so the file always holds a state the list had and
// two saves never share the temporary file. The list is owned by the caller and must outlive
// this object; its records stay where they are (pointers to them remain valid) until deleted.
class SharedHistoryList {
 public:
  using Saver = std::function<int(const HistoryList&)>;

  // Guarded by a mutex of its own.
  SharedHistoryList(HistoryList& list, Saver save)
      : mutex_(own_), list_(list), save_(std::move(save)) {}
  // Guarded by `mutex` (e.g. Local::historyListMutex of the list's file), which others holding
  // the same list also take. It must outlive this object.
  SharedHistoryList(HistoryList& list, Saver save, std::mutex& mutex)
      : mutex_(mutex), list_(list), save_(std::move(save)) {}

  // Applies change and saves the list, both under the lock; returns the save's result.
  int update(const std::function<void(HistoryList&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(list_);
    return save_ ? save_(list_) : 0;
  }

  // Applies change without saving (for changes that a later update saves).
  void change(const std::function<void(HistoryList&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(list_);
  }

  void read(const std::function<void(const HistoryList&)>& reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    reader(list_);
  }

  int save() {
    return update([](HistoryList&) {});
  }

 private:
  std::mutex own_;
  std::mutex& mutex_;
  HistoryList& list_;
  Saver save_;
};
