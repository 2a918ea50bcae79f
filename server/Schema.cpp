/*
 * Creates the service's tables and indexes where they are missing, then brings older databases up
 * to date. createSchema() holds the database lock throughout and may run on every start, since
 * each statement only adds what is absent. addUsedBytes() runs last and adds the per-account byte
 * counter to databases made without it.
 */
#include "server/Schema.h"

namespace {
bool hasColumn(Database& db, const std::string& column) {
  // Any row means the accounts table already has the column.
  auto st = db.prepare("SELECT 1 FROM pragma_table_info('accounts') WHERE name = ?");
  st.bind(1, column);
  return st.step();
}

// Databases made before accounts kept their used bytes: the counter starts from the sum of
// the versions once, and every added version keeps it up to date from then on.
void addUsedBytes(Database& db) {
  // New databases get used_bytes from CREATE TABLE, so only older ones reach the migration.
  if (hasColumn(db, "used_bytes")) return;
  // The column and its starting values are committed together, only after both statements ran.
  Transaction tx(db);
  // Each account starts with the size of all versions of all its nodes; two versions of 100 and
  // 250 bytes give 350, and an account without versions gets 0 from COALESCE.
  db.execFixed(R"sql(
ALTER TABLE accounts ADD COLUMN used_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE accounts SET used_bytes = (
  SELECT COALESCE(SUM(v.size), 0) FROM versions v JOIN nodes n ON v.node = n.seq
  WHERE n.account = accounts.seq);
)sql");
  tx.commit();
}
}  // namespace

void createSchema(Database& db) {
  auto guard = db.lock();
  // The unique indexes keep one child name per parent in each account, one run per account and
  // point, and one upload per target and run. A tag is stored once per account and attached once
  // per node.
  db.execFixed(R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  public_id TEXT NOT NULL UNIQUE,
  login_id TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  nickname TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  suspended INTEGER NOT NULL DEFAULT 0,
  provisional INTEGER NOT NULL DEFAULT 0,
  contract INTEGER NOT NULL DEFAULT 1,
  capacity INTEGER NOT NULL,
  plan_name TEXT NOT NULL DEFAULT 'Standard',
  created INTEGER NOT NULL,
  used_bytes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(seq),
  last_seen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS nodes (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  public_id TEXT NOT NULL UNIQUE,
  account INTEGER NOT NULL REFERENCES accounts(seq),
  parent INTEGER REFERENCES nodes(seq),
  name TEXT NOT NULL,
  is_folder INTEGER NOT NULL,
  file_type TEXT NOT NULL,
  atime INTEGER NOT NULL DEFAULT 0,
  mtime INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS nodes_by_name ON nodes(account, parent, name);
CREATE TABLE IF NOT EXISTS runs (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  public_id TEXT NOT NULL UNIQUE,
  account INTEGER NOT NULL REFERENCES accounts(seq),
  client_id TEXT NOT NULL,
  from_folder TEXT NOT NULL,
  to_folder INTEGER NOT NULL REFERENCES nodes(seq),
  file_count INTEGER NOT NULL,
  file_size INTEGER NOT NULL,
  started INTEGER NOT NULL,
  ended INTEGER,
  point TEXT,
  status TEXT NOT NULL,
  error_status TEXT NOT NULL DEFAULT '',
  root INTEGER,
  high_node INTEGER,
  high_version INTEGER);
CREATE UNIQUE INDEX IF NOT EXISTS runs_by_point ON runs(account, point);
CREATE TABLE IF NOT EXISTS versions (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  node INTEGER NOT NULL REFERENCES nodes(seq),
  run INTEGER NOT NULL DEFAULT 0,
  blob TEXT NOT NULL,
  size INTEGER NOT NULL,
  atime INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  hidden INTEGER NOT NULL,
  relative_path TEXT NOT NULL DEFAULT '',
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS versions_by_node ON versions(node, seq);
CREATE INDEX IF NOT EXISTS versions_by_run ON versions(run);
CREATE TABLE IF NOT EXISTS uploads (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  staging TEXT NOT NULL UNIQUE,
  account INTEGER NOT NULL REFERENCES accounts(seq),
  parent INTEGER NOT NULL REFERENCES nodes(seq),
  name TEXT NOT NULL,
  run INTEGER NOT NULL DEFAULT 0,
  file_size INTEGER NOT NULL,
  received INTEGER NOT NULL,
  updated INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS uploads_by_target ON uploads(account, parent, name, run);
CREATE TABLE IF NOT EXISTS tags (
  account INTEGER NOT NULL REFERENCES accounts(seq),
  name TEXT NOT NULL,
  use_time INTEGER NOT NULL,
  PRIMARY KEY (account, name));
CREATE TABLE IF NOT EXISTS node_tags (
  node INTEGER NOT NULL REFERENCES nodes(seq),
  name TEXT NOT NULL,
  PRIMARY KEY (node, name));
CREATE TABLE IF NOT EXISTS messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  contents TEXT NOT NULL,
  image TEXT NOT NULL DEFAULT '',
  url TEXT NOT NULL DEFAULT '',
  image_width INTEGER NOT NULL DEFAULT 0,
  image_height INTEGER NOT NULL DEFAULT 0,
  next INTEGER NOT NULL DEFAULT 0,
  start_at TEXT NOT NULL DEFAULT '',
  end_at TEXT NOT NULL DEFAULT '',
  area TEXT NOT NULL DEFAULT '');
)sql");
  // Runs after every table exists, still under the lock taken above.
  addUsedBytes(db);
}
