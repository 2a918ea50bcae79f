#pragma once
#include <string>

#include "records/TextArg.h"

// A notice the user has read, as kept in the read-notice file.
class ReadNoticeData {
 public:
  void set(const ReadNoticeData& other) { *this = other; }

  void setNoticeId(TextArg value) { noticeId_.assign(value.view()); }
  const std::string& getNoticeId() const { return noticeId_; }
  void setReadDateTime(TextArg value) { readDateTime_.assign(value.view()); }  // YYYYMMDDHHMMSS
  const std::string& getReadDateTime() const { return readDateTime_; }

 private:
  std::string noticeId_;
  std::string readDateTime_;
};
