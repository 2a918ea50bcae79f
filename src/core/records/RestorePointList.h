#pragma once
#include <cstdint>

#include "records/OwnedList.h"
#include "records/RestorePointData.h"

class RestorePointList {
 public:
  std::int32_t getRestorePointDataCount() const { return points_.size(); }
  // Stores a copy. 0, 1001 for null, 1002 when memory runs out (logged).
  int addRestorePointData(const RestorePointData* point);
  int addRestorePointData(const RestorePointData& point) { return addRestorePointData(&point); }
  RestorePointData* getRestorePointData(std::int32_t index) const { return points_.get(index); }
  int deleteRestorePointData(std::int32_t index);  // 0, or 1003 outside [0, count)
  void removeAll() { points_.clear(); }

 private:
  OwnedList<RestorePointData> points_;
};
