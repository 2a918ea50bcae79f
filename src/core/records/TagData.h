/*
 * A value record of a tag name and a use-time text. set() is plain assignment, so a copy shares
 * nothing with its source.
 */
#pragma once
#include <string>

#include "records/TextArg.h"

// One tag of a file on the service.
class TagData {
 public:
  void set(const TagData& other) { *this = other; }

  void setTagName(TextArg value) { tagName_.assign(value.view()); }
  const std::string& getTagName() const { return tagName_; }
  void setUseTime(TextArg value) { useTime_.assign(value.view()); }
  const std::string& getUseTime() const { return useTime_; }

 private:
  std::string tagName_;
  std::string useTime_;
};
