#pragma once
// File contents, stored once per distinct content under DATA/blobs/xx/<sha256>, and the
// staging files of uploads in progress under DATA/staging/<upload id>.
// Names on disk are made by the service (hex digests, random hex ids); no request text ever
// becomes part of a path. A blob appears under its name only complete and synced.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class BlobStore {
 public:
  explicit BlobStore(const std::filesystem::path& dataDir);
  ~BlobStore();
  BlobStore(const BlobStore&) = delete;
  BlobStore& operator=(const BlobStore&) = delete;

  // Writes a part at offset, dropping anything the staging file held from offset on (a part
  // sent again after a lost answer replaces itself). Not synced: the blob is synced once.
  // What came before the part is written back and dropped from the page cache, and the
  // content is hashed as it arrives in order. Parts of one upload come one at a time.
  void writePart(const std::string& stagingName, int64_t offset, std::string_view data);
  // Hashes the complete staging file (read back only when its parts did not arrive in order)
  // and moves it into the store (or drops it when that
  // content is stored already). Returns the SHA-256 hex name.
  std::string commit(const std::string& stagingName);
  // The same for a content that arrives whole: hashed from memory, written only when new.
  std::string commitWhole(const std::string& stagingName, std::string_view data);
  void discard(const std::string& stagingName);
  std::string read(const std::string& sha, int64_t offset, int64_t length);
  std::filesystem::path stagingDir() const { return m_staging; }

 private:
  std::filesystem::path stagingPath(const std::string& name) const;
  std::filesystem::path blobPath(const std::string& sha) const;
  // Syncs the staging file behind fd and renames it to the blob, or drops it when the blob
  // exists already.
  void install(int fd, const std::filesystem::path& staging, const std::string& sha);
  // Writes data as an unnamed file in the blob's directory, syncs it and links it under the
  // blob's name: no staging name, no rename. False when the file system cannot (the caller
  // stages by name instead).
  bool storeUnnamed(const std::filesystem::path& target, std::string_view data);
  // Makes DATA/blobs/xx once per process.
  void ensureBlobDir(const std::filesystem::path& target);

  struct RunningHashes;

  std::filesystem::path m_blobs;
  std::filesystem::path m_staging;
  std::unique_ptr<RunningHashes> m_hashes;
  std::array<std::atomic<bool>, 256> m_blobDirMade{};
};
