#pragma once
// Thin RAII layer over SQLite: prepared statements only, one connection per process.
// Thread use: every caller holds lock() for the whole of its work on the connection
// (statements and transactions included); the lock is recursive so helpers may nest.

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Database;

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  // A statement taken from `cache`'s idle ones (or freshly prepared); given back when done.
  Statement(Database& cache, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Parameters count from 1, as in SQLite.
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, const std::string& value);
  Statement& bindNull(int index);

  // True while a row is available; false when done. Errors throw.
  bool step();
  void run();  // steps once, expecting no row
  int64_t getInt(int column) const;
  std::string getText(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  Database* m_cache = nullptr;
  std::string m_sql;  // a copy: callers may build the text in a string that goes first
};

class Database {
 public:
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }
  // Compiled statements are kept per SQL text and reused: parsing was a large share of the
  // server's CPU on small uploads.
  Statement prepare(const char* sql) { return Statement(*this, sql); }
  // Only for fixed text (schema, pragmas): never for request values.
  void execFixed(const char* sql);
  int64_t lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
  int changes() const { return sqlite3_changes(m_db); }

  // Group commit. A commit made under synchronous=NORMAL is in the write-ahead log but not yet
  // on disk. markCommitted() (lock() held, right after the COMMIT) gives it a ticket;
  // waitDurable(ticket) (lock() NOT held, so others commit meanwhile) returns once one sync of
  // the log covers it. One sync serves every commit made before it started. Throws on a failed
  // sync.
  uint64_t markCommitted() { return ++m_committed; }
  void waitDurable(uint64_t ticket);
  // Syncs of the log made by waitDurable (tests).
  uint64_t logSyncs() const;

 private:
  friend class Statement;
  sqlite3_stmt* takeIdle(const char* sql);
  void giveBack(const std::string& sql, sqlite3_stmt* stmt);
  void syncLog();

  sqlite3* m_db = nullptr;
  std::mutex m_idleMutex;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_idle;
  std::string m_logPath;
  std::recursive_mutex m_mutex;

  std::atomic<uint64_t> m_committed{0};
  mutable std::mutex m_syncMutex;
  std::condition_variable m_synced;
  uint64_t m_durable = 0;  // every ticket up to this one is on disk
  bool m_syncing = false;
  uint64_t m_syncs = 0;
};

// BEGIN IMMEDIATE .. COMMIT; rolls back when left without commit(). REQUIRES: db.lock() held.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();

 private:
  Database& m_db;
  bool m_done = false;
};
