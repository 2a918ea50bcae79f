/*
 * Wraps one SQLite connection for the server. A Statement either owns a freshly prepared
 * sqlite3_stmt or borrows one from the Database's idle pool, which is keyed by SQL text, and
 * returns it, reset, when destroyed. The Database opens the file in WAL mode. waitDurable batches
 * callers so that one fdatasync of the write-ahead log covers every ticket issued before that sync
 * began. A Transaction pairs BEGIN IMMEDIATE with COMMIT, or rolls back in its destructor.
 */
#include "server/Database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Adds SQLite's latest error text for the connection to the message. db is null when no connection
// exists, so a fixed text stands in. The function never returns.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

// Prepares outside the idle pool. m_cache stays null here, so the destructor finalizes this
// statement instead of giving it back.
Statement::Statement(sqlite3* db, const char* sql) : m_db(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) fail(db, "prepare");
}

Statement::Statement(Database& cache, const char* sql)
    : m_db(cache.m_db), m_cache(&cache), m_sql(sql) {
  // An idle compiled statement with the same text skips the parse. The SQL is prepared only when
  // none is idle, and a failed prepare throws before the object exists.
  m_stmt = cache.takeIdle(sql);
  if (!m_stmt && sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
    fail(m_db, "prepare");
}

Statement::~Statement() {
  // A moved-from Statement holds null and owns nothing.
  if (!m_stmt) return;
  if (m_cache)
    m_cache->giveBack(m_sql, m_stmt);
  else
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db),
      m_stmt(other.m_stmt),
      m_cache(other.m_cache),
      m_sql(std::move(other.m_sql)) {
  // Nulling the source means that only the new object gives back or finalizes the statement.
  other.m_stmt = nullptr;
}

Statement& Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) fail(m_db, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may go away right after bind. The
  // explicit length keeps embedded NUL bytes.
  if (sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    fail(m_db, "bind");
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) fail(m_db, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result throws, such as a constraint failure or the busy timeout running out.
  fail(m_db, "step");
}

void Statement::run() {
  // Any rows the statement yields are stepped past and discarded. Errors still throw through step.
  while (step()) {
  }
}

int64_t Statement::getInt(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string Statement::getText(int column) const {
  const auto* text = sqlite3_column_text(m_stmt, column);
  // A NULL column reads as an empty string; isNull tells the two apart. The length comes from
  // sqlite3_column_bytes, so embedded NULs survive.
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Database::Database(const std::string& path) {
  // FULLMUTEX serializes calls inside SQLite. On failure SQLite may still hand back a handle, so
  // it is closed before the throw.
  if (sqlite3_open_v2(path.c_str(), &m_db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
    throw DatabaseError("open " + path + ": " + message);
  }
  // A locked database is retried for up to 5000 ms before a step reports busy.
  sqlite3_busy_timeout(m_db, 5000);
  execFixed("PRAGMA journal_mode=WAL");
  // A commit is on disk when the client hears of it: an answered upload is never lost.
  execFixed("PRAGMA synchronous=FULL");
  execFixed("PRAGMA foreign_keys=ON");
  // The log path follows the name SQLite resolved for the main file, falling back to path when
  // none is reported. For example, "data.db" gives "data.db-wal".
  const char* file = sqlite3_db_filename(m_db, "main");
  m_logPath = (file && *file ? std::string(file) : path) + "-wal";
}

void Database::syncLog() {
  // Opened for each sync: SQLite may replace the log file, and a sync of any descriptor of
  // the file flushes all of it. Commits that reached a checkpoint are synced by it already.
  const int fd = ::open(m_logPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;  // no log: every commit is in the main file
    throw DatabaseError("open " + m_logPath + ": " + std::strerror(errno));
  }
  const int rc = ::fdatasync(fd);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  ::close(fd);
  if (rc != 0) throw DatabaseError("sync " + m_logPath + ": " + std::strerror(error));
}

// The loop runs until the ticket is durable. Each pass either waits for the running sync or
// becomes the leader. For example, with tickets 3, 4 and 5 waiting, the leader reads covered=5 and
// syncs once, and all three return. A ticket 6 marked during that sync loops again and leads the
// next one. A failed sync leaves m_durable unchanged and throws only in the leader. Woken waiters
// retry and may lead a new sync.
void Database::waitDurable(uint64_t ticket) {
  std::unique_lock guard(m_syncMutex);
  while (m_durable < ticket) {
    if (m_syncing) {
      m_synced.wait(guard);
      continue;
    }
    // Leader: everything committed so far rides on this one sync.
    m_syncing = true;
    // The snapshot is taken before the sync, so the sync claims only commits counted before it
    // started.
    const uint64_t covered = m_committed.load();
    guard.unlock();
    bool ok = true;
    std::string error;
    try {
      syncLog();
    } catch (const DatabaseError& e) {
      ok = false;
      error = e.what();
    }
    guard.lock();
    m_syncing = false;
    ++m_syncs;
    // m_durable only grows.
    if (ok && covered > m_durable) m_durable = covered;
    m_synced.notify_all();
    if (!ok) throw DatabaseError(error);
  }
}

// Failed syncs are counted too: m_syncs rises before ok is checked.
uint64_t Database::logSyncs() const {
  std::lock_guard guard(m_syncMutex);
  return m_syncs;
}

Database::~Database() {
  // Idle statements are finalized before the connection. sqlite3_close_v2 delays the real close
  // while any statement remains unfinalized.
  for (auto& [sql, list] : m_idle)
    for (sqlite3_stmt* stmt : list) sqlite3_finalize(stmt);
  if (m_db) sqlite3_close_v2(m_db);
}

sqlite3_stmt* Database::takeIdle(const char* sql) {
  std::lock_guard guard(m_idleMutex);
  auto it = m_idle.find(sql);
  if (it == m_idle.end() || it->second.empty()) return nullptr;
  // Takes the most recently returned statement. Null means none is idle, and the caller then
  // prepares one.
  sqlite3_stmt* stmt = it->second.back();
  it->second.pop_back();
  return stmt;
}

void Database::giveBack(const std::string& sql, sqlite3_stmt* stmt) {
  // Reset so that a half-read statement holds no read transaction open while it waits.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  std::lock_guard guard(m_idleMutex);
  auto& list = m_idle[sql];
  // At most four idle copies are kept per SQL text. For example, when five threads finish the same
  // query, the fifth copy is finalized.
  if (list.size() < 4)
    list.push_back(stmt);
  else
    sqlite3_finalize(stmt);
}

void Database::execFixed(const char* sql) {
  char* error = nullptr;
  // SQLite allocates the error text. It is copied and then freed before the throw.
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "exec";
    sqlite3_free(error);
    throw DatabaseError(message);
  }
}

// IMMEDIATE takes the write lock at BEGIN, so a competing writer waits here, under the busy
// timeout, rather than failing partway through.
Transaction::Transaction(Database& db) : m_db(db) { m_db.prepare("BEGIN IMMEDIATE").run(); }

Transaction::~Transaction() {
  if (!m_done) {
    // Errors are swallowed because this destructor may run while an exception unwinds.
    try {
      m_db.prepare("ROLLBACK").run();
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  m_db.prepare("COMMIT").run();
  // Set only after COMMIT succeeds. If COMMIT throws, the destructor still attempts ROLLBACK.
  m_done = true;
}
