#pragma once
// Automatic-backup runs and what they hold. A run is opened by start and closed by end; at
// the close it takes a restore point: a date unique within the account and the highest node
// and version numbers at that moment, so "the tree as of that date" is every node and the
// newest version of each file numbered at or below them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/FileTree.h"

struct Run {
  int64_t seq = 0;
  std::string id;
  int64_t account = 0;
  std::string clientId;
  std::string fromFolder;
  int64_t toFolder = 0;
  int64_t fileCount = 0;
  int64_t fileSize = 0;
  int64_t started = 0;
  bool ended = false;
  int64_t endedAt = 0;
  std::string point;   // 14 digits once ended
  std::string status;  // '0' running, '1' done, '2' not completed
  std::string errorStatus;
  int64_t root = 0;  // the backed-up folder's node, known once ended
  int64_t highNode = 0;
  int64_t highVersion = 0;
};

class BackupStore {
 public:
  explicit BackupStore(Database& db) : m_db(db) {}

  Run start(int64_t account, const std::string& clientId, const std::string& fromFolder,
            int64_t toFolderSeq, int64_t fileCount, int64_t fileSize, int64_t now);
  std::optional<Run> find(int64_t account, const std::string& publicId);
  // Closing twice answers the first close again.
  Run end(const Run& run, const std::string& errorStatus, int64_t now);
  std::vector<Run> history(int64_t account, int64_t limit, int64_t offset);
  std::vector<Version> versionsOf(int64_t runSeq);

  bool holds(const Run& run, const Node& item);
  // Points of the ended runs that hold the item, newest first.
  std::vector<std::string> restorePoints(int64_t account, const Node& item);
  // The ended run whose point is `point` and that holds the item.
  std::optional<Run> runAt(int64_t account, const std::string& point, const Node& item);

 private:
  Database& m_db;
};
