/*
 * Each fake records what it is asked in public vectors under its own mutex, so tests can read them
 * after a run finishes. FakeService's hooks run before a call is recorded, so a call a hook fails
 * leaves no record. MemoryStore keeps restore details in the same map as backup details under an
 * "R" prefix, so one set of lookups serves both. TempDir switches the working directory for the
 * fixture's lifetime, and the inline helpers write, read and timestamp files there.
 */
#pragma once
// Fakes and fixtures shared by the Libs tests: an in-memory service and history store, and a
// temporary working directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RunHistoryStore.h"
#include "foundation/ErrorInfo.h"
#include "records/BackupFileList.h"
#include "records/BinaryData.h"
#include "records/FileData.h"
#include "records/HistoryData.h"
#include "records/HistoryList.h"
#include "serviceclient/AutobackupService.h"

namespace libs_test {

// One uploaded part as the service received it. bytes is the size of the data sent, and offset and
// fileSize place it within the whole file.
struct Part {
  std::string parentId;
  long long offset;
  long long fileSize;
  std::string name;
  std::string relativePath;
  std::size_t bytes;
  long long mtime;
  std::size_t hash = 0;  // of the part's bytes
  bool hidden = false;
};

// Records what the runs ask of the service. Thread-safe.
class FakeService : public AutobackupService {
 public:
  // Return a non-zero code to fail that call. Called on the worker, outside the lock.
  std::function<int(const Part&, int partNumber)> onPart;
  // Like onPart, a non-zero return fails the folder upload before it is recorded.
  std::function<int(const std::string& path)> onFolder;
  // A non-zero return fails the download before it is recorded.
  std::function<int(const std::string& fileId, long long offset)> onDownload;
  std::map<std::string, std::string> files;  // fileId -> content, for downloads
  // Returned by autobackupStart after the start is recorded, so a failed start still appears in
  // starts.
  int startResult = 0;

  // Any id is answered, with a path built from it, so tests need not set up files.
  int getFileDetail(FileData& out, const std::string&, const std::string& fileId) override {
    out.setFileId(fileId);
    out.setFilePath("/backup/" + fileId);
    return 0;
  }
  // The id handed back is "AB-" plus the client id, e.g. "AB-c1" for client "c1", so a test can
  // match ends to starts.
  int autobackupStart(std::string& autobackupId, const std::string&, const std::string& clientId,
                      const std::string&, const std::string&, long long fileCount,
                      long long fileSize) override {
    std::lock_guard<std::mutex> lock(mutex_);
    starts.push_back({clientId, fileCount, fileSize});
    autobackupId = "AB-" + clientId;
    return startResult;
  }
  int autobackupEnd(const HistoryData&, const std::string&, const std::string& autobackupId,
                    char errorStatus) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ends.push_back({autobackupId, errorStatus});
    calls.push_back("end");
    return 0;
  }
  // Folder ids are "F" plus the number of recorded folders, including this one: the second folder
  // answers "F2".
  int autobackupUpload(std::string& idOut, const std::string&, const std::string&,
                       const std::string& parentId, const std::string& path, const std::string&,
                       bool, bool, ErrorInfo*) override {
    if (onFolder) {
      int rc = onFolder(path);
      if (rc != 0) return rc;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    folders.push_back({path, parentId});
    calls.push_back("folder " + path);
    idOut = "F" + std::to_string(folders.size());
    return 0;
  }
  int autobackupUpload(std::string& idOut, const std::string&, const std::string&,
                       const std::string& parentId, long long offset, long long fileSize,
                       const std::string& name, const std::string& relativePath, long long atime,
                       long long mtime, bool hidden, const BinaryData& data, ErrorInfo*) override {
    // As the real part form: no time before 1970.
    if (atime < 0 || mtime < 0) return 1001;
    Part part{parentId,     offset,      fileSize, name,
              relativePath, data.size(), mtime,    std::hash<std::string_view>()(data.view()),
              hidden};
    // number is the count of parts already recorded when this call took the lock, 0 for the first.
    // The lock is released before onPart runs.
    int number;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      number = static_cast<int>(parts.size());
    }
    if (onPart) {
      int rc = onPart(part, number);
      if (rc != 0) return rc;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    parts.push_back(part);
    calls.push_back("part " + relativePath + "@" + std::to_string(offset));
    // "P" plus the count including this part, so the first part answers "P1".
    idOut = "P" + std::to_string(parts.size());
    return 0;
  }
  int autobackupDownload(BinaryData& out, const std::string&, long long offset, long long size,
                         const std::string& fileId, const std::string&) override {
    if (onDownload) {
      int rc = onDownload(fileId, offset);
      if (rc != 0) return rc;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    downloads.push_back({fileId, offset});
    // operator[] gives empty content for an unknown id, so such a download succeeds with no bytes.
    const std::string& content = files[fileId];
    // An offset at or past the end gives an empty piece, and substr clips size to what remains:
    // with 10 bytes of content, offset 8 and size 5 return 2 bytes.
    std::string piece = offset < static_cast<long long>(content.size())
                            ? content.substr(offset, static_cast<std::size_t>(size))
                            : std::string();
    out.setBinary(piece.data(), piece.size());
    return 0;
  }
  int getRestorePointList(RestorePointList&, const std::string&, const std::string&) override {
    return 0;
  }
  int getRestoreFileList(BackupFileList&, const std::string&, const std::string&,
                         const std::string&, int, int, const std::string&) override {
    return 0;
  }

  struct Start {
    std::string clientId;
    long long fileCount;
    long long fileSize;
  };
  struct End {
    std::string autobackupId;
    char errorStatus;
  };
  struct Folder {
    std::string path;
    std::string parentId;
  };
  struct Download {
    std::string fileId;
    long long offset;
  };
  std::vector<Start> starts;
  std::vector<End> ends;
  std::vector<Folder> folders;
  std::vector<Part> parts;
  std::vector<Download> downloads;
  std::vector<std::string> calls;  // answered uploads and end requests, in order

 private:
  std::mutex mutex_;
};

// Keeps the saved lists in memory and finds previous runs the way the history files do.
class MemoryStore : public RunHistoryStore {
 public:
  // Replaces the kept list with a copy of the given one in the same order, and counts the saves.
  int saveBackupHistoryList(const HistoryList& list) override {
    std::lock_guard<std::mutex> lock(mutex_);
    backupList.removeAll();
    for (int i = 0; i < list.getHistoryDataCount(); ++i) {
      backupList.addHistoryData(list.getHistoryData(i), HistoryList::kAtTail);
    }
    ++backupListSaves;
    return 0;
  }
  int saveRestoreHistoryList(const HistoryList& list) override {
    std::lock_guard<std::mutex> lock(mutex_);
    restoreList.removeAll();
    for (int i = 0; i < list.getHistoryDataCount(); ++i) {
      restoreList.addHistoryData(list.getHistoryData(i), HistoryList::kAtTail);
    }
    return 0;
  }
  // Details are kept per history id and replace any earlier copy; restore details go under "R"
  // plus the id.
  int saveBackupHistoryDetailList(const BackupFileList& list, const std::string& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    copy(list, details[id]);
    ++detailSaves[id];
    return 0;
  }
  int saveRestoreHistoryDetailList(const BackupFileList& list, const std::string& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    copy(list, details["R" + id]);
    ++detailSaves["R" + id];
    return 0;
  }
  // Finds the first run in list order, other than `current`, with the same source folder, source
  // file id and destination, and copies its details out. If none matches, `out` is left untouched
  // and 0 is still returned.
  int getLatestBackupHistoryDetailList(BackupFileList& out, const std::string& current,
                                       const std::string& fromFolder, const std::string& fromFileId,
                                       const std::string& toFileId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < backupList.getHistoryDataCount(); ++i) {
      const HistoryData* h = backupList.getHistoryData(i);
      if (h->getClientAutobackupId() != current && h->getFromFolder() == fromFolder &&
          h->getFromFileId() == fromFileId && h->getToFileId() == toFileId) {
        copy(details[h->getClientAutobackupId()], out);
        return 0;
      }
    }
    return 0;
  }
  // count stays as the caller set it when no details exist for the id.
  int getBackupHistoryDetailCount(std::int32_t& count, const std::string& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (details.count(id)) count = details[id].getBackupFileDataCount();
    return 0;
  }
  // Copying starts at offset, with a negative offset read as 0. A negative count means no limit,
  // and count caps the size of `out` including entries already in it: with 5 details, offset 3 and
  // count 10, items 3 and 4 are added.
  int getBackupHistoryDetailList(BackupFileList& out, const std::string& id, std::int32_t count,
                                 std::int64_t offset) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const BackupFileList& all = details[id];
    for (int i = static_cast<int>(offset < 0 ? 0 : offset);
         i < all.getBackupFileDataCount() && (count < 0 || out.getBackupFileDataCount() < count);
         ++i) {
      out.addBackupFileData(all.getBackupFileData(i));
    }
    return 0;
  }
  int getRestoreHistoryDetailCount(std::int32_t& count, const std::string& id) override {
    return getBackupHistoryDetailCount(count, "R" + id);
  }
  int getRestoreHistoryDetailList(BackupFileList& out, const std::string& id, std::int32_t count,
                                  std::int64_t offset) override {
    return getBackupHistoryDetailList(out, "R" + id, count, offset);
  }

  // `to` is emptied first, so it ends as an exact copy, including the total file size.
  static void copy(const BackupFileList& from, BackupFileList& to) {
    to.removeAll();
    for (int i = 0; i < from.getBackupFileDataCount(); ++i) {
      to.addBackupFileData(from.getBackupFileData(i));
    }
    to.setFileSize(from.getFileSize());
  }

  HistoryList backupList;
  HistoryList restoreList;
  std::map<std::string, BackupFileList> details;
  // Detail saves per key, with "R"-prefixed keys for restores.
  std::map<std::string, int> detailSaves;
  int backupListSaves = 0;

 private:
  std::mutex mutex_;
};

// A fresh directory that is also the working directory (the log goes there) for the test.
class TempDir {
 public:
  // mkdtemp fills in the XXXXXX in place; the previous directory is remembered before switching,
  // so the destructor can return to it.
  TempDir() {
    char pattern[] = "/tmp/tessara-libs-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  // The previous directory is restored first. Owner rights are given back so that a test which
  // removed them does not block the removal. Errors are ignored, so the destructor never throws.
  ~TempDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

// The parent directories are created first, so a path several levels deep works in an empty
// directory.
inline void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets both the access and modification times to the given seconds since the epoch, in whole
// seconds.
inline void setMtime(const std::string& path, long long seconds) {
  struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  utimes(path.c_str(), times);
}

// The result of stat is not checked; if it fails, the zero-initialised struct makes the answer 0.
inline long long mtimeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return static_cast<long long>(st.st_mtime);
}

}  // namespace libs_test
