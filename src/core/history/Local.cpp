/*
 * Stores and loads an account's backup and restore run histories as files below saveDir. Each
 * public method first builds its path through historyPath, which checks the ids and creates the
 * run directory. It then reads through readRunList, readList or readCount, or writes through
 * saveFile. Reads append to the caller's list and treat a missing file as empty, and run-list
 * reads go through DamagedFile so a damaged list falls back instead of failing. Writes of one path
 * are serialized by striped mutexes, while historyListMutex gives callers one lasting mutex per
 * run list to hold across change and save.
 */
#include "history/Local.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/DamagedFile.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"
#include "records/BackupFileList.h"
#include "records/HistoryList.h"

namespace {

// A run id names one directory below the account's.
bool isSingleComponent(const std::string& name) {
  // Turning away empty, ".", "..", any slash and any NUL keeps the run directory exactly one level
  // below the account directory.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool ensureDirectory(const std::string& path) {
  struct stat st {};
  // An existing path counts only if it is a directory; a plain file of that name fails.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // EEXIST means someone else created it between stat and mkdir, so it is checked again rather
  // than failing.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int badArgument(const char* function) {
  TESSARA_LOG_ERROR(function, Code::kBadArgument);
  return Code::kBadArgument;
}

// saveDir/accountId[/runId]/fileName, creating the directories.
int historyPath(std::string& out, const std::string& saveDir, const std::string& accountId,
                const std::string* runId, const char* fileName, const char* function) {
  // out is cleared first so every failure leaves it empty.
  out.clear();
  if (accountId.empty() || (runId && !isSingleComponent(*runId))) return badArgument(function);
  if (!runId) return getSettingsFilepath(out, saveDir, accountId, true, fileName, function);

  std::string runDir;
  // The run id goes in the file name slot, which makes runDir the run's directory below the
  // account's.
  int rc = getSettingsFilepath(runDir, saveDir, accountId, true, runId->c_str(), function);
  if (rc != Code::kOk) return rc;
  if (!ensureDirectory(runDir)) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kDirCreate),
                       runDir.c_str());
    return Code::kDirCreate;
  }
  out = runDir + "/" + fileName;
  return Code::kOk;
}

// Concurrent saves of one file would share its ".tmp" and ".old" names.
std::mutex& saveMutex(const std::string& path) {
  // 64 stripes: the same path always maps to the same mutex, while different paths sharing a
  // stripe are only serialized more than needed.
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<std::string>{}(path) % stripes.size()];
}

int saveFile(const std::string& path, std::string_view bytes) {
  std::lock_guard lock(saveMutex(path));
  return SafeSave::save(path, bytes);
}

// 0 with the bytes; 1004 when there is no file (nor an ".old" copy); else a logged code.
int readFile(const std::string& path, std::string& bytes, const char* function) {
  const int rc = SafeSave::readAll(SafeSave::pathForLoad(path), bytes);
  // A missing file is not logged here, since callers treat it as an empty list.
  if (rc != Code::kOk && rc != Code::kNoSuchPath) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(rc), path.c_str());
  }
  return rc;
}

template <typename List, typename Reader>
int readList(List& list, const std::string& path, std::int32_t count, std::int64_t offset,
             Reader reader, const char* function) {
  std::string bytes;
  int rc = readFile(path, bytes, function);
  // With no file, the list is left as given and the result is 0.
  if (rc == Code::kNoSuchPath) return Code::kOk;
  if (rc != Code::kOk) return rc;
  rc = reader(bytes, list, count, offset);
  // Only damage is logged here, with the path; entries read before the damage stay in the list.
  if (rc == Code::kFileRead) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(rc), path.c_str());
  }
  return rc;
}

// A damaged run list must not lock the user out: its sound ".old" copy is read, else it is
// moved aside and reads as no entries (localfiles/DamagedFile).
template <typename Reader>
int readRunList(HistoryList& list, const std::string& path, std::int32_t count, std::int64_t offset,
                Reader reader, const char* function) {
  // Only entries this read appended are removed on failure, so a failed read leaves the list as
  // before and a read of another copy does not land after a partial damaged one.
  const std::int32_t before = list.getHistoryDataCount();
  const int rc = DamagedFile::load(path, [&](std::string_view bytes) {
    const int read = reader(bytes, list, count, offset);
    // Entries are removed from the end until the list is back to its earlier size.
    while (read != Code::kOk && list.getHistoryDataCount() > before) {
      list.deleteHistoryData(list.getHistoryDataCount() - 1);
    }
    return read;
  });
  if (rc == Code::kNoSuchPath) return Code::kOk;
  if (rc != Code::kOk) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(rc), path.c_str());
  }
  return rc;
}

int readCount(std::int32_t& count, const std::string& path, const char* function) {
  // Only the first 4 bytes are read, as a big-endian entry count, without parsing the entries.
  const std::string source = SafeSave::pathForLoad(path);
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Code::kOk;  // no runs recorded: count stays as given
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kFileOpen),
                       source.c_str());
    return Code::kFileOpen;
  }
  unsigned char bytes[4];
  std::size_t got = 0;
  // The loop gathers the 4 bytes across short reads, retries on EINTR, and stops at end of file or
  // on error.
  while (got < sizeof bytes) {
    const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // For example, bytes 00 00 01 02 give 258.
  const std::int32_t value =
      static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
  // A file shorter than 4 bytes, or a count with the top bit set, which makes it negative, is
  // treated as damaged.
  if (got < sizeof bytes || value < 0) {
    Log::writeErrorLog(__FILE__, function, __LINE__, Error::getErrorMessage(Code::kFileRead),
                       source.c_str());
    return Code::kFileRead;
  }
  count = value;
  return Code::kOk;
}

}  // namespace

std::mutex& Local::historyListMutex(const std::string& saveDir, const std::string& accountId,
                                    Kind kind) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;

  // The same list must get the same mutex however its directory was spelled, and whether or
  // not the directory exists yet: relative paths are taken from the working directory and
  // "." / ".." / doubled slashes folded, without asking the file system.
  std::filesystem::path base(saveDir);
  // An empty or relative saveDir is joined to the working directory. If that lookup fails, base is
  // joined to whatever current_path returned.
  if (base.empty() || base.is_relative()) {
    std::error_code error;
    base = std::filesystem::current_path(error) / base;
  }
  std::string normal = base.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  // The NUL separators cannot occur in a path, so the directory, the account and the kind can
  // never run together into the same key.
  std::string key = normal;
  key += '\0';
  key += accountId;
  key += '\0';
  key += kind == Kind::kBackup ? 'b' : 'r';

  std::lock_guard lock(registryMutex);
  // operator[] inserts an empty slot on first use. Entries are never erased and map nodes do not
  // move, so the returned reference stays valid for the process.
  auto& slot = registry[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// ---- Paths ----

int Local::getBackupHistoryListFilepath(std::string& out, const std::string& saveDir,
                                        const std::string& accountId) {
  return historyPath(out, saveDir, accountId, nullptr, kBackupHistoryListFile,
                     "getBackupHistoryFilepath");
}

int Local::getRestoreHistoryListFilepath(std::string& out, const std::string& saveDir,
                                         const std::string& accountId) {
  return historyPath(out, saveDir, accountId, nullptr, kRestoreHistoryListFile,
                     "getRestoreHistoryFilepath");
}

int Local::getBackupHistoryFileListFilepath(std::string& out, const std::string& saveDir,
                                            const std::string& accountId,
                                            const std::string& runId) {
  return historyPath(out, saveDir, accountId, &runId, kBackupHistoryFileListFile,
                     "getBackupHistoryFilepath");
}

int Local::getRestoreHistoryFileListFilepath(std::string& out, const std::string& saveDir,
                                             const std::string& accountId,
                                             const std::string& runId) {
  return historyPath(out, saveDir, accountId, &runId, kRestoreHistoryFileListFile,
                     "getRestoreHistoryFilepath");
}

// ---- Run lists ----

int Local::getBackupHistoryList(HistoryList& list, const std::string& saveDir,
                                const std::string& accountId, std::int32_t count,
                                std::int64_t offset) {
  std::string path;
  const int rc = getBackupHistoryListFilepath(path, saveDir, accountId);
  if (rc != Code::kOk) return rc;
  // The run list is read through readRunList, so damage falls back to the ".old" copy or to no
  // entries instead of blocking the caller.
  return readRunList(list, path, count, offset, readBackupHistoryList, "getBackupHistoryList");
}

int Local::saveBackupHistoryList(const HistoryList& list, const std::string& saveDir,
                                 const std::string& accountId) {
  std::string path;
  const int rc = getBackupHistoryListFilepath(path, saveDir, accountId);
  if (rc != Code::kOk) return rc;
  // saveFile serializes only the writes of this path; keeping the list and its save consistent
  // relies on the caller holding historyListMutex.
  return saveFile(path, backupHistoryListBytes(list));
}

int Local::getRestoreHistoryList(HistoryList& list, const std::string& saveDir,
                                 const std::string& accountId, std::int32_t count,
                                 std::int64_t offset) {
  std::string path;
  const int rc = getRestoreHistoryListFilepath(path, saveDir, accountId);
  if (rc != Code::kOk) return rc;
  return readRunList(list, path, count, offset, readRestoreHistoryList, "getRestoreHistoryList");
}

int Local::saveRestoreHistoryList(const HistoryList& list, const std::string& saveDir,
                                  const std::string& accountId) {
  std::string path;
  const int rc = getRestoreHistoryListFilepath(path, saveDir, accountId);
  if (rc != Code::kOk) return rc;
  return saveFile(path, restoreHistoryListBytes(list));
}

// ---- File lists of one run ----

int Local::getBackupHistoryDetailCount(std::int32_t& count, const std::string& saveDir,
                                       const std::string& accountId, const std::string& runId) {
  std::string path;
  const int rc = getBackupHistoryFileListFilepath(path, saveDir, accountId, runId);
  if (rc != Code::kOk) return rc;
  // The count comes from the file's first 4 bytes, without reading the entries.
  return readCount(count, path, "getBackupHistoryDetailCount");
}

int Local::getBackupHistoryDetailList(BackupFileList& list, const std::string& saveDir,
                                      const std::string& accountId, const std::string& runId,
                                      std::int32_t count, std::int64_t offset) {
  std::string path;
  const int rc = getBackupHistoryFileListFilepath(path, saveDir, accountId, runId);
  if (rc != Code::kOk) return rc;
  // A damaged file list stops at the damage with 1102, keeping what was read.
  return readList(list, path, count, offset, readBackupHistoryFileList,
                  "getBackupHistoryDetailList");
}

int Local::saveBackupHistoryDetailList(const BackupFileList& list, const std::string& saveDir,
                                       const std::string& accountId, const std::string& runId) {
  std::string path;
  const int rc = getBackupHistoryFileListFilepath(path, saveDir, accountId, runId);
  if (rc != Code::kOk) return rc;
  return saveFile(path, backupHistoryFileListBytes(list));
}

int Local::getRestoreHistoryDetailCount(std::int32_t& count, const std::string& saveDir,
                                        const std::string& accountId, const std::string& runId) {
  std::string path;
  const int rc = getRestoreHistoryFileListFilepath(path, saveDir, accountId, runId);
  if (rc != Code::kOk) return rc;
  return readCount(count, path, "getRestoreHistoryDetailCount");
}

int Local::getRestoreHistoryDetailList(BackupFileList& list, const std::string& saveDir,
                                       const std::string& accountId, const std::string& runId,
                                       std::int32_t count, std::int64_t offset) {
  std::string path;
  const int rc = getRestoreHistoryFileListFilepath(path, saveDir, accountId, runId);
  if (rc != Code::kOk) return rc;
  return readList(list, path, count, offset, readRestoreHistoryFileList,
                  "getRestoreHistoryDetailList");
}

int Local::saveRestoreHistoryDetailList(const BackupFileList& list, const std::string& saveDir,
                                        const std::string& accountId, const std::string& runId) {
  std::string path;
  const int rc = getRestoreHistoryFileListFilepath(path, saveDir, accountId, runId);
  if (rc != Code::kOk) return rc;
  return saveFile(path, restoreHistoryFileListBytes(list));
}

// ---- Previous run of a folder ----

int Local::getLatestBackupHistoryDetailList(BackupFileList& list, const std::string& currentRunId,
                                            const std::string& fromFolder,
                                            const std::string& fromFileId,
                                            const std::string& toFileId, const std::string& saveDir,
                                            const std::string& accountId) {
  // fromFileId and toFileId may be empty and are compared as given.
  if (currentRunId.empty() || fromFolder.empty() || accountId.empty()) {
    return badArgument("getLatestBackupHistoryDetailList");
  }
  // A damaged file was logged by its reader; what could be read still serves, since a file
  // that is not found among the previous run's entries is only sent again.
  HistoryList runs;
  // Passing -1 and -1 reads every run from the first.
  int rc = getBackupHistoryList(runs, saveDir, accountId, -1, -1);
  if (rc != Code::kOk && rc != Code::kFileRead) return rc;

  // The first match is the newest one, because run lists are stored newest first.
  for (std::int32_t i = 0; i < runs.getHistoryDataCount(); ++i) {
    const HistoryData& run = *runs.getHistoryData(i);
    if (run.getClientAutobackupId() != currentRunId && run.getFromFolder() == fromFolder &&
        run.getFromFileId() == fromFileId && run.getToFileId() == toFileId) {
      rc =
          getBackupHistoryDetailList(list, saveDir, accountId, run.getClientAutobackupId(), -1, -1);
      // A damaged file list still yields the entries read before the damage, and any file missing
      // from them is only sent again, so that case counts as success.
      return rc == Code::kFileRead ? Code::kOk : rc;
    }
  }
  // When no earlier run matches, the list is left unchanged.
  return Code::kOk;
}
