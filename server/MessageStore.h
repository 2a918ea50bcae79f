#pragma once
// Notices an operator adds for every user; dates are 14-digit local times, empty = open.

#include <cstdint>
#include <string>
#include <vector>

#include "server/Database.h"

struct Message {
  int64_t seq = 0;
  std::string title;
  std::string contents;
  std::string image;
  std::string url;
  int64_t imageWidth = 0;
  int64_t imageHeight = 0;
  bool next = false;
  std::string startAt;
  std::string endAt;
  std::string area;
};

class MessageStore {
 public:
  explicit MessageStore(Database& db) : m_db(db) {}
  int64_t add(const Message& message);
  // Messages whose display period holds `nowDigits`, oldest first.
  std::vector<Message> current(const std::string& nowDigits);

 private:
  Database& m_db;
};
