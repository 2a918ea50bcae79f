/*
 * Records backup runs in the runs table and answers which runs' snapshots contain a given node.
 * start inserts a running row and reads it back by its seq. end closes a run once, in one
 * transaction: it fixes the backed-up folder's node, a restore-point date not yet used in the
 * account, and the tree's highest node and version seqs. holds judges an item against those three
 * numbers, and restorePoints and runAt pass ended runs through it. Every run query starts with
 * kRunColumns, so readRun can read columns by position.
 */
#include "server/BackupStore.h"

#include "server/ServerText.h"

namespace {
// readRun reads these columns by index, so their order must not change. COALESCE turns the point,
// root and highs of a running run into '' and 0, but ended stays nullable because readRun takes
// the ended flag from its NULL.
constexpr const char* kRunColumns =
    "SELECT seq, public_id, account, client_id, from_folder, to_folder, file_count, file_size, "
    "started, ended, COALESCE(point, ''), status, error_status, COALESCE(root, 0), "
    "COALESCE(high_node, 0), COALESCE(high_version, 0) FROM runs ";

Run readRun(const Statement& st) {
  Run r;
  r.seq = st.getInt(0);
  r.id = st.getText(1);
  r.account = st.getInt(2);
  r.clientId = st.getText(3);
  r.fromFolder = st.getText(4);
  r.toFolder = st.getInt(5);
  r.fileCount = st.getInt(6);
  r.fileSize = st.getInt(7);
  r.started = st.getInt(8);
  // ended is NULL until end writes it, so an open run reads with ended false and endedAt 0.
  r.ended = !st.isNull(9);
  r.endedAt = r.ended ? st.getInt(9) : 0;
  r.point = st.getText(10);
  r.status = st.getText(11);
  r.errorStatus = st.getText(12);
  r.root = st.getInt(13);
  r.highNode = st.getInt(14);
  r.highVersion = st.getInt(15);
  return r;
}

// Trailing slashes go first, so "/home/docs/" gives "docs" and "docs" gives "docs". A lone "/"
// gives an empty name.
std::string lastName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// The row is read back by lastInsertId under the same lock, so the returned Run carries its seq,
// its random public id and the column defaults.
Run BackupStore::start(int64_t account, const std::string& clientId, const std::string& fromFolder,
                       int64_t toFolderSeq, int64_t fileCount, int64_t fileSize, int64_t now) {
  auto guard = m_db.lock();
  m_db.prepare(
          "INSERT INTO runs(public_id, account, client_id, from_folder, to_folder, file_count, "
          "file_size, started, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '0')")
      .bind(1, servertext::randomHex(16))
      .bind(2, account)
      .bind(3, clientId)
      .bind(4, fromFolder)
      .bind(5, toFolderSeq)
      .bind(6, fileCount)
      .bind(7, fileSize)
      .bind(8, now)
      .run();
  auto st = m_db.prepare((std::string(kRunColumns) + "WHERE seq = ?").c_str());
  st.bind(1, m_db.lastInsertId());
  st.step();
  return readRun(st);
}

// Matching the account as well as the public id means an id from another account finds nothing.
std::optional<Run> BackupStore::find(int64_t account, const std::string& publicId) {
  auto guard = m_db.lock();
  auto st =
      m_db.prepare((std::string(kRunColumns) + "WHERE public_id = ? AND account = ?").c_str());
  st.bind(1, publicId).bind(2, account);
  if (!st.step()) return std::nullopt;
  return readRun(st);
}

// A run that is already ended comes back as stored without any write, so a second close repeats
// the first. If the row is gone, the caller's copy comes back unchanged.
Run BackupStore::end(const Run& run, const std::string& errorStatus, int64_t now) {
  auto guard = m_db.lock();
  auto current = find(run.account, run.id);
  if (!current || current->ended) return current ? *current : run;
  FileTree tree(m_db);
  // The root is the destination folder, unless that folder has a child folder named after the
  // source's last component. For example, fromFolder "/home/docs" makes child "docs" the root. A
  // file of that name does not count.
  int64_t root = run.toFolder;
  if (auto folder = tree.child(run.account, run.toFolder, lastName(run.fromFolder));
      folder && folder->folder)
    root = folder->seq;
  // An empty errorStatus or "0" counts as success (status "1"). Anything else stores status "2"
  // and keeps the error text.
  bool failed = !errorStatus.empty() && errorStatus != "0";
  Transaction tx(m_db);
  // Two runs closed within one second still get distinct restore points.
  int64_t pointTime = now;
  // Inside the transaction, each candidate date is checked against the account's points. If
  // dateDigits(now) is taken, now+1 is tried, and so on; the end time moves forward with it.
  for (;; ++pointTime) {
    auto st = m_db.prepare("SELECT 1 FROM runs WHERE account = ? AND point = ?");
    st.bind(1, run.account).bind(2, servertext::dateDigits(pointTime));
    if (!st.step()) break;
  }
  m_db.prepare(
          "UPDATE runs SET ended = ?, point = ?, status = ?, error_status = ?, root = ?, "
          "high_node = ?, high_version = ? WHERE seq = ?")
      .bind(1, pointTime)  // the end date is the restore point's date
      .bind(2, servertext::dateDigits(pointTime))
      .bind(3, std::string(failed ? "2" : "1"))
      .bind(4, failed ? errorStatus : std::string())
      .bind(5, root)
      .bind(6, tree.highestNodeSeq())
      .bind(7, tree.highestVersionSeq())
      .bind(8, run.seq)
      .run();
  tx.commit();
  // Reads the row back after the commit so the caller sees the stored point, root and highs.
  return *find(run.account, run.id);
}

// Runs come newest first by seq. A limit of zero or less is bound as -1, and a negative offset as
// 0.
std::vector<Run> BackupStore::history(int64_t account, int64_t limit, int64_t offset) {
  auto guard = m_db.lock();
  auto st = m_db.prepare(
      (std::string(kRunColumns) + "WHERE account = ? ORDER BY seq DESC LIMIT ? OFFSET ?").c_str());
  st.bind(1, account).bind(2, limit <= 0 ? -1 : limit).bind(3, offset < 0 ? 0 : offset);
  std::vector<Run> out;
  while (st.step()) out.push_back(readRun(st));
  return out;
}

// Collects the run's version rows in seq order. Each is then replaced by what
// FileTree::latestVersion gives for that node, bounded by that version's seq.
std::vector<Version> BackupStore::versionsOf(int64_t runSeq) {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT seq, node FROM versions WHERE run = ? ORDER BY seq");
  st.bind(1, runSeq);
  std::vector<Version> out;
  while (st.step()) {
    Version v;
    v.seq = st.getInt(0);
    v.node = st.getInt(1);
    out.push_back(v);
  }
  FileTree tree(m_db);
  for (auto& v : out) v = *tree.latestVersion(v.node, v.seq);
  return out;
}

// Checks four things. The run must be ended. The item must be in the same account with a seq no
// higher than highNode; for example, highNode 500 and item 520 gives false. The item must lie on
// the root's line, inside it or above it. Folders then count, and a file counts only with a
// version numbered at or below highVersion.
bool BackupStore::holds(const Run& run, const Node& item) {
  if (!run.ended || run.account != item.account || item.seq > run.highNode) return false;
  FileTree tree(m_db);
  if (!tree.isWithin(item.seq, run.root) && !tree.isWithin(run.root, item.seq)) return false;
  return item.folder || tree.latestVersion(item.seq, run.highVersion).has_value();
}

std::vector<std::string> BackupStore::restorePoints(int64_t account, const Node& item) {
  auto guard = m_db.lock();
  std::vector<Run> runs;
  {
    // Rows are gathered and the statement released before holds runs its own queries. The
    // fixed-width digit points sort newest first.
    auto st = m_db.prepare(
        (std::string(kRunColumns) + "WHERE account = ? AND ended IS NOT NULL ORDER BY point DESC")
            .c_str());
    st.bind(1, account);
    while (st.step()) runs.push_back(readRun(st));
  }
  std::vector<std::string> out;
  for (auto& r : runs)
    if (holds(r, item)) out.push_back(r.point);
  return out;
}

// end keeps points unique per account, so the first row is the only one.
std::optional<Run> BackupStore::runAt(int64_t account, const std::string& point, const Node& item) {
  auto guard = m_db.lock();
  auto st = m_db.prepare((std::string(kRunColumns) + "WHERE account = ? AND point = ?").c_str());
  st.bind(1, account).bind(2, point);
  if (!st.step()) return std::nullopt;
  Run r = readRun(st);
  if (!holds(r, item)) return std::nullopt;
  return r;
}
