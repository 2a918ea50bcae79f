#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/Error.h"

// The storage shared by the record lists: records owned by the list in order. add() stores a
// copy made with the record's set(); the caller keeps what it passed. get() hands out a
// pointer that stays owned by the list and is valid until that record is deleted or the
// list is cleared or destroyed. Logging is left to the list classes so that the log line
// names them.
template <typename T>
class OwnedList {
 public:
  // 0, 1001 for a null record, 1002 when memory runs out (the list is then unchanged).
  int add(const T* item) { return insert(item, size()); }

  int insert(const T* item, std::int32_t position) {
    if (!item) return Code::kBadArgument;
    if (position < 0 || position > size()) position = size();
    try {
      auto copy = std::make_unique<T>();
      copy->set(*item);
      items_.insert(items_.begin() + position, std::move(copy));
    } catch (const std::bad_alloc&) {
      return Code::kNoMemory;
    } catch (const std::length_error&) {
      return Code::kNoMemory;
    }
    return Code::kOk;
  }

  std::int32_t size() const { return static_cast<std::int32_t>(items_.size()); }

  T* get(std::int32_t index) const {
    if (index < 0 || index >= size()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
  }

  // 0, or 1003 for an index outside [0, size()). Later records keep their order.
  int remove(std::int32_t index) {
    if (index < 0 || index >= size()) return Code::kBadIndex;
    items_.erase(items_.begin() + index);
    return Code::kOk;
  }

  void clear() { items_.clear(); }

  // Replaces this list's records with copies of `other`'s.
  int copyFrom(const OwnedList& other) {
    OwnedList copy;
    for (const auto& item : other.items_) {
      int rc = copy.add(item.get());
      if (rc != Code::kOk) return rc;
    }
    items_ = std::move(copy.items_);
    return Code::kOk;
  }

 private:
  std::vector<std::unique_ptr<T>> items_;
};
