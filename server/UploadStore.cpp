#include "server/UploadStore.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "server/AccountStore.h"
#include "server/ServerText.h"

namespace {
// Commits on this connection skip the journal sync while it lives. REQUIRES: db.lock() held
// and no transaction open.
class RelaxedSync {
 public:
  explicit RelaxedSync(Database& db) : m_db(db) { m_db.execFixed("PRAGMA synchronous=NORMAL"); }
  ~RelaxedSync() {
    try {
      m_db.execFixed("PRAGMA synchronous=FULL");
    } catch (...) {
    }
  }
  RelaxedSync(const RelaxedSync&) = delete;
  RelaxedSync& operator=(const RelaxedSync&) = delete;

 private:
  Database& m_db;
};
}  // namespace

// The bytes one part adds to its account while it is written; given back once the part is
// recorded (in the uploads row or as a version) or has failed.
class UploadStore::Reservation {
 public:
  // REQUIRES: db lock held.
  Reservation(UploadStore& store, int64_t account, std::string staging, int64_t bytes)
      : m_store(store), m_account(account), m_staging(std::move(staging)), m_bytes(bytes) {
    m_store.m_inflight[m_account] += m_bytes;
    m_store.m_busy.insert(m_staging);
  }
  ~Reservation() {
    auto guard = m_store.m_db.lock();
    release();
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  // REQUIRES: db lock held; called in the same locked section that records the bytes.
  void release() {
    if (m_released) return;
    m_released = true;
    auto it = m_store.m_inflight.find(m_account);
    if (it != m_store.m_inflight.end() && (it->second -= m_bytes) <= 0)
      m_store.m_inflight.erase(it);
    m_store.m_busy.erase(m_staging);
  }

 private:
  UploadStore& m_store;
  int64_t m_account;
  std::string m_staging;
  int64_t m_bytes;
  bool m_released = false;
};

int64_t UploadStore::stagedBytes(int64_t account) {
  auto guard = m_db.lock();
  auto st = m_db.prepare("SELECT COALESCE(SUM(received), 0) FROM uploads WHERE account = ?");
  st.bind(1, account);
  return st.step() ? st.getInt(0) : 0;
}

std::mutex& UploadStore::stripeFor(const UploadPart& part) {
  size_t h =
      std::hash<std::string>()(part.name) ^ std::hash<int64_t>()(part.parentSeq * 31 + part.run);
  return m_stripes[h % m_stripes.size()];
}

UploadResult UploadStore::receive(const UploadPart& part) {
  UploadResult result;
  const auto length = static_cast<int64_t>(part.data.size());
  if (part.offset < 0 || part.fileSize < 0 || part.offset > part.fileSize ||
      length > part.fileSize - part.offset) {
    result.outcome = UploadOutcome::kPastSize;
    return result;
  }
  // One upload's parts are handled one at a time; other uploads go on in parallel.
  std::lock_guard stripe(stripeFor(part));
  FileTree tree(m_db);
  std::string staging;
  bool known = false;  // the upload has a row already
  std::unique_ptr<Reservation> reservation;
  {
    auto guard = m_db.lock();
    auto existing = tree.child(part.account, part.parentSeq, part.name);
    if (existing && existing->folder) {
      result.outcome = UploadOutcome::kNameIsFolder;
      return result;
    }
    std::set<std::string> tags(part.tags.begin(), part.tags.end());
    if (existing)
      for (auto& t : tree.tagsOf(existing->seq)) tags.insert(t);
    if (tags.size() > FileTree::kMaxTags) {
      result.outcome = UploadOutcome::kTooManyTags;
      return result;
    }
    int64_t ownReceived = 0;
    int64_t announced = 0;
    auto st = m_db.prepare(
        "SELECT staging, file_size, received FROM uploads "
        "WHERE account = ? AND parent = ? AND name = ? AND run = ?");
    st.bind(1, part.account).bind(2, part.parentSeq).bind(3, part.name).bind(4, part.run);
    if (st.step()) {
      staging = st.getText(0);
      known = true;
      announced = st.getInt(1);
      ownReceived = st.getInt(2);
    } else {
      staging = servertext::randomHex(16);
    }
    auto inflight = m_inflight.find(part.account);
    int64_t others = stagedBytes(part.account) - ownReceived +
                     (inflight == m_inflight.end() ? 0 : inflight->second);
    if (AccountStore(m_db).usedBytes(part.account) + others + part.fileSize > part.capacity) {
      result.outcome = UploadOutcome::kQuota;
      return result;
    }
    bool restart = part.offset == 0;
    if (!restart && (!known || announced != part.fileSize || part.offset > ownReceived)) {
      result.outcome = UploadOutcome::kOutOfOrder;
      return result;
    }
    reservation = std::make_unique<Reservation>(
        *this, part.account, staging, std::max<int64_t>(0, part.offset + length - ownReceived));
  }

  const int64_t received = part.offset + length;
  if (received < part.fileSize) {
    // The row goes in after the bytes: a staging file left without one by a crash in between
    // is swept at the next start.
    m_blobs.writePart(staging, part.offset, part.data);
    auto guard = m_db.lock();
    // The staging bytes are not synced before the blob completes, so neither is the row that
    // records them; the commit that adds the version syncs the journal with it.
    RelaxedSync relaxed(m_db);
    if (known)
      m_db.prepare("UPDATE uploads SET file_size = ?, received = ?, updated = ? WHERE staging = ?")
          .bind(1, part.fileSize)
          .bind(2, received)
          .bind(3, part.now)
          .bind(4, staging)
          .run();
    else
      m_db.prepare(
              "INSERT INTO uploads(staging, account, parent, name, run, file_size, received, "
              "updated) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
          .bind(1, staging)
          .bind(2, part.account)
          .bind(3, part.parentSeq)
          .bind(4, part.name)
          .bind(5, part.run)
          .bind(6, part.fileSize)
          .bind(7, received)
          .bind(8, part.now)
          .run();
    reservation->release();
    result.outcome = UploadOutcome::kStored;
    return result;
  }

  std::string sha;
  if (part.offset == 0) {
    sha = m_blobs.commitWhole(staging, part.data);
  } else {
    m_blobs.writePart(staging, part.offset, part.data);
    sha = m_blobs.commit(staging);
  }
  uint64_t ticket = 0;
  {
    auto guard = m_db.lock();
    // The journal is synced below, outside the lock, once for every upload that completed
    // meanwhile; the answer still waits for its own commit to be on disk.
    RelaxedSync relaxed(m_db);
    Transaction tx(m_db);
    auto file = tree.child(part.account, part.parentSeq, part.name);
    if (!file) file = tree.createFile(part.account, part.parentSeq, part.name, part.now);
    m_db.prepare(
            "INSERT INTO versions(node, run, blob, size, atime, mtime, hidden, relative_path, "
            "created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, file->seq)
        .bind(2, part.run)
        .bind(3, sha)
        .bind(4, part.fileSize)
        .bind(5, part.atime)
        .bind(6, part.mtime)
        .bind(7, part.hidden ? 1 : 0)
        .bind(8, part.relativePath)
        .bind(9, part.now)
        .run();
    AccountStore(m_db).addUsedBytes(part.account, part.fileSize);
    tree.setAttributes(file->seq, part.atime, part.mtime, part.hidden);
    tree.addTags(part.account, file->seq, part.tags, part.now);
    if (known) m_db.prepare("DELETE FROM uploads WHERE staging = ?").bind(1, staging).run();
    tx.commit();
    ticket = m_db.markCommitted();
    reservation->release();
    result.file = *tree.findBySeq(file->seq);
  }
  m_db.waitDurable(ticket);
  result.outcome = UploadOutcome::kCompleted;
  return result;
}

void UploadStore::dropStale(int64_t cutoff) {
  auto guard = m_db.lock();
  std::vector<std::string> stale;
  {
    auto st = m_db.prepare("SELECT staging FROM uploads WHERE updated < ?");
    st.bind(1, cutoff);
    while (st.step())
      if (!m_busy.count(st.getText(0))) stale.push_back(st.getText(0));
  }
  for (auto& name : stale) {
    m_blobs.discard(name);
    m_db.prepare("DELETE FROM uploads WHERE staging = ?").bind(1, name).run();
  }
  std::set<std::string> owned;
  auto st = m_db.prepare("SELECT staging FROM uploads");
  while (st.step()) owned.insert(st.getText(0));
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(m_blobs.stagingDir(), ec)) {
    auto name = entry.path().filename().string();
    if (!owned.count(name) && !m_busy.count(name)) std::filesystem::remove(entry.path(), ec);
  }
}
