#pragma once
#include <string>

#include "records/TextArg.h"

// One restore point (a date) of a backup on the service.
class RestorePointData {
 public:
  void set(const RestorePointData& other) { *this = other; }

  void setTargetDate(TextArg value) { targetDate_.assign(value.view()); }
  const std::string& getTargetDate() const { return targetDate_; }

 private:
  std::string targetDate_;
};
