/*
 * Stores file contents by SHA-256 hex name under blobs/<first two hex>/<sha>, and keeps uploads in
 * progress under staging/<name>. writePart writes parts into a staging file. While the parts
 * arrive in order from offset 0, it keeps a running hash in RunningHashes, so commit can name the
 * blob without reading the file back. install syncs the staging file and renames it into place, or
 * drops it when that blob exists. commitWhole hashes in memory and links an unnamed file first,
 * staging by name only when that fails. read returns a byte range of a stored blob.
 */
#include "server/BlobStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/FileWriting.h"
#include "platform/UniqueFd.h"

namespace {
// errno is read here, so callers must call this right after the failing system call.
[[noreturn]] void ioFail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Accepts 1 to 64 lowercase hex characters. Such a name can never hold a slash or a dot, so it
// stays inside its directory.
bool isHexName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A rename or link is lasting only once its directory is synced. If the directory cannot be
// opened, the sync is skipped without error.
void syncDirectory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// finishHex writes two lowercase hex digits per byte, high nibble first (0x3f gives "3f"). A
// 32-byte SHA-256 digest gives the 64 characters blobPath requires.
class Sha256 {
 public:
  Sha256() : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
      throw std::runtime_error("sha256 init");
  }
  void update(std::string_view data) { EVP_DigestUpdate(m_ctx.get(), data.data(), data.size()); }
  std::string finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx.get(), digest, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string sha;
    for (unsigned int i = 0; i < length; ++i) {
      sha.push_back(kDigits[digest[i] >> 4]);
      sha.push_back(kDigits[digest[i] & 15]);
    }
    return sha;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> m_ctx;
};

// Drops whatever the file held from offset on, then writes data there.
void writeAt(int fd, int64_t offset, std::string_view data) {
  // Truncating first makes a resent part replace the tail. A 3 MiB file given 512 KiB at offset 2
  // MiB ends at 2.5 MiB.
  if (::ftruncate(fd, offset) != 0) ioFail("truncate staging");
  size_t done = 0;
  // pwrite may write less than asked, so the loop goes on from where it stopped and retries on
  // EINTR.
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      ioFail("write staging");
    }
    done += static_cast<size_t>(n);
  }
}
}  // namespace

// The hash of each staging file's bytes received in order so far.
struct BlobStore::RunningHashes {
  struct Entry {
    Sha256 hash;
    int64_t hashed = 0;  // bytes from the start
  };
  static constexpr size_t kMaxEntries = 4096;  // beyond that, commit reads the file back

  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;

  // Removing the entry while a part is written means a write that throws leaves no hash behind.
  // commit then reads the file back instead.
  std::optional<Entry> take(const std::string& name) {
    std::lock_guard lock(mutex);
    auto node = entries.extract(name);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
  }
  // Once the map is full the entry is dropped, and insert_or_assign replaces an older entry of the
  // same name.
  void put(const std::string& name, Entry entry) {
    std::lock_guard lock(mutex);
    if (entries.size() < kMaxEntries) entries.insert_or_assign(name, std::move(entry));
  }
};

BlobStore::BlobStore(const std::filesystem::path& dataDir)
    : m_blobs(dataDir / "blobs"),
      m_staging(dataDir / "staging"),
      m_hashes(std::make_unique<RunningHashes>()) {
  // create_directories throws on failure, so a store that constructs has both directories.
  std::filesystem::create_directories(m_blobs);
  std::filesystem::create_directories(m_staging);
}

BlobStore::~BlobStore() = default;

std::filesystem::path BlobStore::stagingPath(const std::string& name) const {
  if (!isHexName(name)) throw std::invalid_argument("bad staging name");
  return m_staging / name;
}

std::filesystem::path BlobStore::blobPath(const std::string& sha) const {
  if (!isHexName(sha) || sha.size() != 64) throw std::invalid_argument("bad blob name");
  // For example, a sha starting "ab12" lives at blobs/ab/ab12….
  return m_blobs / sha.substr(0, 2) / sha;
}

// Worked trace: a part at offset 0 starts a fresh hash, and a next part at 1 MiB extends it to 2
// MiB. If the 1 MiB part is resent, hashed (2 MiB) no longer equals the offset, so the entry is
// not put back. Any later commit then rereads the file.
void BlobStore::writePart(const std::string& stagingName, int64_t offset, std::string_view data) {
  auto path = stagingPath(stagingName);
  std::optional<RunningHashes::Entry> running = m_hashes->take(stagingName);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) ioFail("open staging");
  writeAt(fd.get(), offset, data);
  const auto end = offset + static_cast<int64_t>(data.size());
  FileWriting::writeBehind(fd.get(), offset, end);
  // A part at offset 0 restarts the hash even when an entry survived, because everything after it
  // was just truncated.
  if (offset == 0) running.emplace();
  if (running && running->hashed == offset) {
    running->hash.update(data);
    running->hashed = end;
    m_hashes->put(stagingName, std::move(*running));
  }
}

// The running hash is used only when it covered exactly the file's current size. O_CREAT means a
// missing staging file commits as empty content.
std::string BlobStore::commit(const std::string& stagingName) {
  auto path = stagingPath(stagingName);
  std::optional<RunningHashes::Entry> running = m_hashes->take(stagingName);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) ioFail("open staging");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ioFail("stat staging");
  if (running && running->hashed == static_cast<int64_t>(st.st_size)) {
    std::string sha = running->hash.finishHex();
    install(fd.get(), path, sha);
    return sha;
  }
  // Parts were sent again over an earlier offset (or the server restarted meanwhile), so
  // only the file as it stands now tells the content.
  Sha256 hash;
  // A fresh descriptor reads from offset 0 in 1 MiB chunks until read returns 0.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ioFail("read staging");
    }
    if (n == 0) break;
    hash.update(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  std::string sha = hash.finishHex();
  install(fd.get(), path, sha);
  return sha;
}

// The order is: an existing blob only drops a leftover staging file, then an unnamed file is
// tried, and only then is the data staged by name and installed.
std::string BlobStore::commitWhole(const std::string& stagingName, std::string_view data) {
  auto path = stagingPath(stagingName);
  Sha256 hash;
  hash.update(data);
  std::string sha = hash.finishHex();
  const auto target = blobPath(sha);
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    ::unlink(path.c_str());  // left by an earlier attempt at the same file, if any
    return sha;
  }
  if (storeUnnamed(target, data)) {
    ::unlink(path.c_str());
    return sha;
  }
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) ioFail("open staging");
  writeAt(fd.get(), 0, data);
  install(fd.get(), path, sha);
  return sha;
}

// fsync comes before the rename, so the blob name never points at unsynced data. The directory
// sync afterwards makes the new name itself lasting.
void BlobStore::install(int fd, const std::filesystem::path& staging, const std::string& sha) {
  auto target = blobPath(sha);
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    ::unlink(staging.c_str());
    return;
  }
  if (::fsync(fd) != 0) ioFail("sync staging");
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // clean now; downloads read it back
  ensureBlobDir(target);
  if (::rename(staging.c_str(), target.c_str()) != 0) ioFail("rename blob");
  syncDirectory(target.parent_path());
}

// The two-hex-digit directory name parses to an index from 0 to 255. The flag is set only after
// create_directories succeeds. Two threads racing here both call create_directories, which accepts
// an existing directory.
void BlobStore::ensureBlobDir(const std::filesystem::path& target) {
  const std::string prefix = target.parent_path().filename().string();
  const auto index = static_cast<size_t>(std::stoul(prefix, nullptr, 16)) & 0xff;
  if (m_blobDirMade[index].load(std::memory_order_acquire)) return;
  std::filesystem::create_directories(target.parent_path());
  m_blobDirMade[index].store(true, std::memory_order_release);
}

bool BlobStore::storeUnnamed(const std::filesystem::path& target, std::string_view data) {
  ensureBlobDir(target);
  // EOPNOTSUPP, EISDIR and EINVAL are treated as the file system lacking O_TMPFILE, and return
  // false so the caller stages by name.
  UniqueFd fd(::open(target.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
    ioFail("open unnamed blob");
  }
  writeAt(fd.get(), 0, data);
  if (::fsync(fd.get()) != 0) ioFail("sync blob");
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
  // Linking an unnamed file by descriptor needs a privilege; through /proc it does not.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    // On EEXIST the unnamed file is never linked and disappears when its descriptor closes.
    if (errno == EEXIST) return true;                     // an equal content was stored meanwhile
    if (errno == ENOENT || errno == EPERM) return false;  // no /proc here
    ioFail("link blob");
  }
  syncDirectory(target.parent_path());
  return true;
}

// The running hash is forgotten first, and a failed unlink, for example of a file never written,
// is ignored.
void BlobStore::discard(const std::string& stagingName) {
  m_hashes->take(stagingName);
  ::unlink(stagingPath(stagingName).c_str());
}

// The result is shorter at the blob's end. A 5 MiB blob read at 4 MiB for 2 MiB returns 1 MiB, and
// an offset past the end returns nothing.
std::string BlobStore::read(const std::string& sha, int64_t offset, int64_t length) {
  auto path = blobPath(sha);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) ioFail("open blob");
  // Each part opens the blob afresh, so the kernel's read-ahead would start small every
  // time: ask for this part in one go, and for the next one while this one is sent.
  ::posix_fadvise(fd.get(), offset, 2 * length, POSIX_FADV_WILLNEED);
  std::string out(static_cast<size_t>(length), '\0');
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd.get(), out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      ioFail("read blob");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}
