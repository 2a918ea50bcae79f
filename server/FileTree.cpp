/*
 * Keeps each account's folder tree in nodes rows linked by the parent seq, file contents as
 * versions rows, and tags in node_tags plus a per-account tags table. Every method takes the
 * recursive database lock for its whole run, so methods call each other while holding it, as
 * createFolder does with findBySeq. Nodes carry a random hex public id for outside use and a seq
 * row id used inside. Each account's tree starts at a root row with a NULL parent and file type
 * "R", which queries read as parent 0 through COALESCE.
 */
#include "server/FileTree.h"

#include <set>

#include "server/ServerText.h"

namespace {
// readNode reads by column index, so this order must match it. The trailing space lets a WHERE
// clause be appended.
constexpr const char* kNodeColumns =
    "SELECT seq, public_id, account, COALESCE(parent, 0), name, is_folder, file_type, atime, "
    "mtime, hidden, created FROM nodes ";
constexpr const char* kVersionColumns =
    "SELECT seq, node, run, blob, size, atime, mtime, hidden, relative_path, created "
    "FROM versions ";

Node readNode(const Statement& st) {
  Node n;
  n.seq = st.getInt(0);
  n.id = st.getText(1);
  n.account = st.getInt(2);
  n.parent = st.getInt(3);
  n.name = st.getText(4);
  n.folder = st.getInt(5) != 0;
  n.fileType = st.getText(6);
  n.atime = st.getInt(7);
  n.mtime = st.getInt(8);
  n.hidden = st.getInt(9) != 0;
  n.created = st.getInt(10);
  return n;
}

Version readVersion(const Statement& st) {
  Version v;
  v.seq = st.getInt(0);
  v.node = st.getInt(1);
  v.run = st.getInt(2);
  v.blob = st.getText(3);
  v.size = st.getInt(4);
  v.atime = st.getInt(5);
  v.mtime = st.getInt(6);
  v.hidden = st.getInt(7) != 0;
  v.relativePath = st.getText(8);
  v.created = st.getInt(9);
  return v;
}

// The std::string lives until the end of the full expression, and Statement copies the text. Each
// distinct WHERE clause gets its own cached statements.
std::string sql(const char* head, const char* tail) { return std::string(head) + tail; }
}  // namespace

// Creates the root and two folders under it. Each insert commits on its own unless the caller
// holds a Transaction.
void FileTree::createTopFolders(int64_t account, int64_t now) {
  auto guard = m_db.lock();
  m_db.prepare(
          "INSERT INTO nodes(public_id, account, parent, name, is_folder, file_type, created) "
          "VALUES (?, ?, NULL, '', 1, 'R', ?)")
      .bind(1, servertext::randomHex(16))
      .bind(2, account)
      .bind(3, now)
      .run();
  // lastInsertId belongs to this insert because the lock is held from the insert to this read.
  int64_t root = m_db.lastInsertId();
  createFolder(account, root, "マイフォルダ", "1", now, now, false, now);
  createFolder(account, root, "自動バックアップ", "3", now, now, false, now);
}

// Matching on account keeps one account from reaching another account's node by id.
std::optional<Node> FileTree::find(int64_t account, const std::string& publicId) {
  auto guard = m_db.lock();
  auto st = m_db.prepare(sql(kNodeColumns, "WHERE public_id = ? AND account = ?").c_str());
  st.bind(1, publicId).bind(2, account);
  if (!st.step()) return std::nullopt;
  Node n = readNode(st);
  if (n.fileType == "R") return std::nullopt;  // the root is never addressed by id
  return n;
}

std::optional<Node> FileTree::findBySeq(int64_t seq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare(sql(kNodeColumns, "WHERE seq = ?").c_str());
  st.bind(1, seq);
  if (!st.step()) return std::nullopt;
  return readNode(st);
}

std::optional<Node> FileTree::child(int64_t account, int64_t parentSeq, const std::string& name) {
  auto guard = m_db.lock();
  auto st =
      m_db.prepare(sql(kNodeColumns, "WHERE account = ? AND parent = ? AND name = ?").c_str());
  st.bind(1, account).bind(2, parentSeq).bind(3, name);
  if (!st.step()) return std::nullopt;
  return readNode(st);
}

// Every account is expected to have a root, so a missing one throws instead of returning empty.
int64_t FileTree::rootSeq(int64_t account) {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT seq FROM nodes WHERE account = ? AND parent IS NULL");
  st.bind(1, account);
  if (!st.step()) throw DatabaseError("account without root folder");
  return st.getInt(0);
}

std::vector<Node> FileTree::children(int64_t parentSeq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare(sql(kNodeColumns, "WHERE parent = ? ORDER BY seq").c_str());
  st.bind(1, parentSeq);
  std::vector<Node> out;
  while (st.step()) out.push_back(readNode(st));
  return out;
}

// Walks parent links up from nodeSeq, and a node counts as within itself. The walk stops at the
// root (parent 0), at a missing row, or after 10000 steps, so a cycle cannot loop forever. For
// example, with node 9 under 5 under root 1, isWithin(9, 5) is true on the second step.
// isWithin(5, 9) visits 5 and 1, reaches 0, and returns false.
bool FileTree::isWithin(int64_t nodeSeq, int64_t ancestorSeq) {
  auto guard = m_db.lock();
  int64_t current = nodeSeq;
  for (int depth = 0; current != 0 && depth < 10000; ++depth) {
    if (current == ancestorSeq) return true;
    auto st = m_db.prepare("SELECT COALESCE(parent, 0) FROM nodes WHERE seq = ?");
    st.bind(1, current);
    if (!st.step()) return false;
    current = st.getInt(0);
  }
  return false;
}

Node FileTree::createFolder(int64_t account, int64_t parentSeq, const std::string& name,
                            const std::string& fileType, int64_t atime, int64_t mtime, bool hidden,
                            int64_t now) {
  auto guard = m_db.lock();
  m_db.prepare(
          "INSERT INTO nodes(public_id, account, parent, name, is_folder, file_type, atime, "
          "mtime, hidden, created) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)")
      .bind(1, servertext::randomHex(16))
      .bind(2, account)
      .bind(3, parentSeq)
      .bind(4, name)
      .bind(5, fileType)
      .bind(6, atime)
      .bind(7, mtime)
      .bind(8, hidden ? 1 : 0)
      .bind(9, now)
      .run();
  // The row just inserted under the same lock is found, so the optional is dereferenced directly.
  return *findBySeq(m_db.lastInsertId());
}

Node FileTree::createFile(int64_t account, int64_t parentSeq, const std::string& name,
                          int64_t now) {
  auto guard = m_db.lock();
  // A file node gets file type '0' and no times or hidden flag here. setAttributes sets those
  // afterwards.
  m_db.prepare(
          "INSERT INTO nodes(public_id, account, parent, name, is_folder, file_type, created) "
          "VALUES (?, ?, ?, ?, 0, '0', ?)")
      .bind(1, servertext::randomHex(16))
      .bind(2, account)
      .bind(3, parentSeq)
      .bind(4, name)
      .bind(5, now)
      .run();
  return *findBySeq(m_db.lastInsertId());
}

void FileTree::setAttributes(int64_t nodeSeq, int64_t atime, int64_t mtime, bool hidden) {
  auto guard = m_db.lock();
  m_db.prepare("UPDATE nodes SET atime = ?, mtime = ?, hidden = ? WHERE seq = ?")
      .bind(1, atime)
      .bind(2, mtime)
      .bind(3, hidden ? 1 : 0)
      .bind(4, nodeSeq)
      .run();
}

// The root's empty name is never added because the loop stops at parent 0. root→"a"→"b" gives
// "/a/b", and the root itself gives "/". Each findBySeq takes the lock in turn.
std::string FileTree::path(const Node& node) {
  std::vector<std::string> names;
  std::optional<Node> current = node;
  for (int depth = 0; current && current->parent != 0 && depth < 10000; ++depth) {
    names.push_back(current->name);
    current = findBySeq(current->parent);
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + *it;
  return out.empty() ? "/" : out;
}

// maxSeq caps which versions count, so a caller sees the file as of that version seq. The highest
// one wins.
std::optional<Version> FileTree::latestVersion(int64_t nodeSeq, int64_t maxSeq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare(
      sql(kVersionColumns, "WHERE node = ? AND seq <= ? ORDER BY seq DESC LIMIT 1").c_str());
  st.bind(1, nodeSeq).bind(2, maxSeq);
  if (!st.step()) return std::nullopt;
  return readVersion(st);
}

int64_t FileTree::highestNodeSeq() {
  auto guard = m_db.lock();
  // COALESCE gives 0 for an empty table instead of NULL.
  auto st = m_db.prepare("SELECT COALESCE(MAX(seq), 0) FROM nodes");
  st.step();
  return st.getInt(0);
}

int64_t FileTree::highestVersionSeq() {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT COALESCE(MAX(seq), 0) FROM versions");
  st.step();
  return st.getInt(0);
}

std::vector<std::string> FileTree::tagsOf(int64_t nodeSeq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT name FROM node_tags WHERE node = ? ORDER BY name");
  st.bind(1, nodeSeq);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.getText(0));
  return out;
}

// The limit is checked against the union of current and new tags, with duplicates counted once.
// For example, a node with 3 tags gets 2 more, one already present, and ends with 4. Over
// kMaxTags, nothing is written and false is returned. Otherwise each tag is linked to the node and
// its account-wide use_time is set to now.
bool FileTree::addTags(int64_t account, int64_t nodeSeq, const std::vector<std::string>& tags,
                       int64_t now) {
  auto guard = m_db.lock();
  std::set<std::string> all;
  for (auto& t : tagsOf(nodeSeq)) all.insert(t);
  for (auto& t : tags) all.insert(t);
  if (all.size() > kMaxTags) return false;
  for (auto& t : tags) {
    m_db.prepare("INSERT OR IGNORE INTO node_tags(node, name) VALUES (?, ?)")
        .bind(1, nodeSeq)
        .bind(2, t)
        .run();
    m_db.prepare(
            "INSERT INTO tags(account, name, use_time) VALUES (?, ?, ?) "
            "ON CONFLICT(account, name) DO UPDATE SET use_time = excluded.use_time")
        .bind(1, account)
        .bind(2, t)
        .bind(3, now)
        .run();
  }
  return true;
}

std::vector<TagUse> FileTree::tagList(int64_t account) {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT name, use_time FROM tags WHERE account = ?");
  st.bind(1, account);
  std::vector<TagUse> out;
  while (st.step()) out.push_back({st.getText(0), st.getInt(1)});
  return out;
}

namespace {
bool isPlainName(const std::string& name) {
  // The 255 limit counts bytes, so a multi-byte UTF-8 name reaches it with fewer characters.
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/') return false;
  return true;
}
}  // namespace

bool FileTree::isAcceptableName(const std::string& name) {
  // Rejects the listed punctuation on top of the plain-name rules.
  return isPlainName(name) && name.find_first_of("\\:,;*?\"<>|") == std::string::npos;
}

bool FileTree::isAcceptableFileName(const std::string& name) {
  // File names are stricter only about ':', so names such as "a?b" pass here but fail
  // isAcceptableName.
  return isPlainName(name) && name.find(':') == std::string::npos;
}
