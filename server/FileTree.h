#pragma once
// The per-account tree of folders and files and the versions of each file.
// Every lookup by public id takes the account: an id of another account is "not found".
// REQUIRES: none; each call takes the database lock itself (callers may hold it already).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"

struct Node {
  int64_t seq = 0;
  std::string id;
  int64_t account = 0;
  int64_t parent = 0;  // 0 for the account's root
  std::string name;
  bool folder = false;
  std::string fileType;  // 'R' root, '1' own folder, '3' automatic backups, '2' computer, '9'
                         // folder, '0' file
  int64_t atime = 0;
  int64_t mtime = 0;
  bool hidden = false;
  int64_t created = 0;
};

struct Version {
  int64_t seq = 0;
  int64_t node = 0;
  int64_t run = 0;
  std::string blob;  // SHA-256 hex of the content
  int64_t size = 0;
  int64_t atime = 0;
  int64_t mtime = 0;
  bool hidden = false;
  std::string relativePath;
  int64_t created = 0;
};

struct TagUse {
  std::string name;
  int64_t useTime = 0;
};

class FileTree {
 public:
  static constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
  static constexpr size_t kMaxTags = 10;

  explicit FileTree(Database& db) : m_db(db) {}

  void createTopFolders(int64_t account, int64_t now);
  std::optional<Node> find(int64_t account, const std::string& publicId);
  std::optional<Node> findBySeq(int64_t seq);
  std::optional<Node> child(int64_t account, int64_t parentSeq, const std::string& name);
  int64_t rootSeq(int64_t account);
  std::vector<Node> children(int64_t parentSeq);
  // True when `node` is `ancestor` or lies below it.
  bool isWithin(int64_t nodeSeq, int64_t ancestorSeq);

  Node createFolder(int64_t account, int64_t parentSeq, const std::string& name,
                    const std::string& fileType, int64_t atime, int64_t mtime, bool hidden,
                    int64_t now);
  Node createFile(int64_t account, int64_t parentSeq, const std::string& name, int64_t now);
  void setAttributes(int64_t nodeSeq, int64_t atime, int64_t mtime, bool hidden);

  // "/" + names from the top folder down; the root itself is "/".
  std::string path(const Node& node);

  // Newest version whose seq is at most maxSeq.
  std::optional<Version> latestVersion(int64_t nodeSeq, int64_t maxSeq = kNoLimit);
  int64_t highestNodeSeq();
  int64_t highestVersionSeq();

  std::vector<std::string> tagsOf(int64_t nodeSeq);
  // Adds tags to the node (never more than kMaxTags in all) and stamps their use time.
  // False, with nothing changed, when the node would carry more than kMaxTags.
  bool addTags(int64_t account, int64_t nodeSeq, const std::vector<std::string>& tags, int64_t now);
  std::vector<TagUse> tagList(int64_t account);

  // Folder names the service refuses: empty, ".", "..", too long, control characters, or any
  // of \ / : , ; * ? " < > |
  static bool isAcceptableName(const std::string& name);
  // File names take every character a Linux name may hold except ":", which separates the
  // components of the restore list's relative paths and so could not come back unchanged.
  static bool isAcceptableFileName(const std::string& name);

 private:
  Database& m_db;
};
