#pragma once
#include <cstdint>
#include <string_view>

#include "records/HistoryData.h"
#include "records/OwnedList.h"

// The backup or the restore history, newest first. Not locked: a list shared by several runs
// is guarded by its owner's mutex (REQUIRES: that mutex held across a change and its save).
class HistoryList {
 public:
  static constexpr char kAtHead = '1';  // any other position appends
  static constexpr char kAtTail = '2';
  static constexpr char kByClientRestoreId = '1';
  static constexpr char kByClientAutobackupId = '2';

  std::int32_t getHistoryDataCount() const { return entries_.size(); }
  // Stores a copy first (position '1') or last (anything else). 0, 1001 for null, 1002 when
  // memory runs out (logged; list unchanged).
  int addHistoryData(const HistoryData* entry, char position);
  int addHistoryData(const HistoryData& entry, char position) {
    return addHistoryData(&entry, position);
  }
  HistoryData* getHistoryData(std::int32_t index) const { return entries_.get(index); }
  // The first entry whose clientRestoreId (kind '1') or clientAutobackupId (kind '2') equals
  // id; null when none or for another kind.
  HistoryData* getHistoryData(char kind, std::string_view id) const;
  // Index of that entry, or -1.
  std::int32_t getHistoryDataIndex(char kind, std::string_view id) const;
  int deleteHistoryData(std::int32_t index);  // 0, or 1003 outside [0, count)
  void removeAll() { entries_.clear(); }

 private:
  OwnedList<HistoryData> entries_;
};
