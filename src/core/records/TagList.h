#pragma once
#include <cstdint>

#include "records/OwnedList.h"
#include "records/TagData.h"

class ErrorInfo;

// The tags offered by the service for the upload window.
class TagList {
 public:
  std::int32_t getTagDataCount() const { return tags_.size(); }
  // Stores a copy. 0; 1001 for a null tag (logged); 1002 when memory runs out: filled into
  // `errorInfo` when one is given, logged otherwise.
  int addTagData(const TagData* tag, ErrorInfo* errorInfo = nullptr);
  int addTagData(const TagData& tag, ErrorInfo* errorInfo = nullptr) {
    return addTagData(&tag, errorInfo);
  }
  TagData* getTagData(std::int32_t index) const { return tags_.get(index); }  // null outside
  int deleteTagData(std::int32_t index);  // 0, or 1003 outside [0, count)
  void removeAll() { tags_.clear(); }

 private:
  OwnedList<TagData> tags_;
};
