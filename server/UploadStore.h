#pragma once
// Assembles uploads from their parts. Parts arrive in order (offset = bytes received so far);
// each goes to the upload's own staging file, and only the part that reaches the announced
// size turns the staging file into a blob and a new version of the file. An upload that
// stops half way leaves nothing visible in the tree.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/BlobStore.h"
#include "server/Database.h"
#include "server/FileTree.h"

struct UploadPart {
  int64_t account = 0;
  int64_t capacity = 0;  // bytes the account may hold
  int64_t parentSeq = 0;
  std::string name;
  int64_t run = 0;  // 0 outside automatic backups
  int64_t offset = 0;
  int64_t fileSize = 0;
  std::string_view data;
  int64_t atime = 0;
  int64_t mtime = 0;
  bool hidden = false;
  std::string relativePath;
  std::vector<std::string> tags;
  int64_t now = 0;
};

enum class UploadOutcome {
  kStored,      // part kept, more to come
  kCompleted,   // the file has a new version
  kOutOfOrder,  // offset is not where the upload stands
  kPastSize,    // the part would run past the announced size
  kQuota,       // the file would not fit in the account's capacity
  kNameIsFolder,
  kTooManyTags,
};

struct UploadResult {
  UploadOutcome outcome = UploadOutcome::kStored;
  Node file;  // set for kCompleted
};

class UploadStore {
 public:
  UploadStore(Database& db, BlobStore& blobs) : m_db(db), m_blobs(blobs) {}
  // The quota counts the account's stored versions, the bytes its unfinished uploads hold in
  // staging and the parts being written right now; a part is refused unless its whole file
  // fits beside all of them. The check and the reservation happen under one database lock,
  // so concurrent uploads can never together pass the capacity.
  UploadResult receive(const UploadPart& part);
  // Removes uploads untouched since before `cutoff` and staging files no upload owns; an
  // upload whose part is being received is left alone.
  void dropStale(int64_t cutoff);
  // Bytes the account's unfinished uploads hold in staging.
  int64_t stagedBytes(int64_t account);

 private:
  class Reservation;
  std::mutex& stripeFor(const UploadPart& part);

  Database& m_db;
  BlobStore& m_blobs;
  std::array<std::mutex, 16> m_stripes;
  // Both guarded by the database lock: bytes of parts being written per account, and the
  // staging names of the uploads those parts belong to.
  std::map<int64_t, int64_t> m_inflight;
  std::set<std::string> m_busy;
};
