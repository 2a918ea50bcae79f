/*
 * Checks that restoring with several downloads in flight gives the same result as restoring one
 * part at a time, and what a cancel does while parts are out. restore() adds a restore record at
 * the head of restoreHistory, sets how many requests may run in parallel, hands execRestore a list
 * of entries, and pumps the main loop until the finish callback reports the code. tree() and
 * statuses() take snapshots of the destination and of the saved per-entry states, so that two runs
 * can be compared whole. onDownload hooks run on the download threads and coordinate through a
 * mutex and a condition variable.
 */
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/RunFixture.h"

using namespace libs_test;

namespace {

constexpr long long kPart = 2097152;

class RestoreEngineReceivingTest : public RunFixture {
 protected:
  // Builds a listed entry; relative paths use ':' between their parts, and each entry starts with
  // status '5' and atime equal to mtime.
  static BackupFileData entry(const std::string& relative, bool folder, const std::string& fileId,
                              long long size, long long mtime) {
    BackupFileData e;
    e.setFileRelativePath(relative);
    e.setFolderFlg(folder);
    e.setFileId(fileId);
    e.setFileSize(size);
    e.setAtime(mtime);
    e.setMtime(mtime);
    e.setTarget(false);
    e.setStatus('5');
    return e;
  }

  // Restores `entries` into a new destination with `k` downloads in flight; returns the code.
  int restore(int k, const std::string& id, const std::string& dest,
              const std::vector<BackupFileData>& entries) {
    std::filesystem::create_directories(dest);
    HistoryData h;
    h.setClientRestoreId(id);
    h.setStartAt("20260101000000");
    h.setFromFileId("ITEM");
    h.setToFolder(dest);
    h.setTargetDate("20251231235959");
    h.setStatus('0');
    h.setExecMode('2');
    h.setNotExistDownloadFlg(true);
    // Added at the head, so index 0 below is the record just added.
    restoreHistory.update([&](HistoryList& l) { l.addHistoryData(h, HistoryList::kAtHead); });
    HistoryData* record = restoreList.getHistoryData(0);
    restores.setParallelRequests(k);
    auto list = std::make_unique<BackupFileList>();
    for (const auto& e : entries) list->addBackupFileData(e);
    bool done = false;
    int code = -1;
    EXPECT_EQ(restores.execRestore(record, std::move(list), '2',
                                   [&](ORBRestoreState2WindowController& c) {
                                     done = true;
                                     code = c.getRestoreErrorCode();
                                   }),
              0);
    // After the callback, pump runs whatever is still queued on the loop before the store is read.
    EXPECT_TRUE(loop.runUntil([&] { return done; }, std::chrono::seconds(60)));
    loop.pump();
    return code;
  }

  // Every file below `dest`: content and mtime (folders: only that they are there; writing
  // inside one moves its time).
  static std::map<std::string, std::pair<std::string, long long>> tree(const std::string& dest) {
    std::map<std::string, std::pair<std::string, long long>> out;
    for (const auto& p : std::filesystem::recursive_directory_iterator(dest)) {
      const std::string relative = std::filesystem::relative(p.path(), dest).string();
      out[relative] = p.is_regular_file()
                          ? std::make_pair(readFile(p.path().string()), mtimeOf(p.path().string()))
                          : std::make_pair(std::string("<folder>"), 0LL);
    }
    return out;
  }

  std::vector<std::pair<char, char>> statuses(const std::string& id) {
    std::vector<std::pair<char, char>> out;
    // Restore details are kept in the store under "R" followed by the restore id.
    const BackupFileList& list = store.details["R" + id];
    for (int i = 0; i < list.getBackupFileDataCount(); ++i) {
      out.emplace_back(list.getBackupFileData(i)->getStatus(),
                       list.getBackupFileData(i)->getErrorStatus());
    }
    return out;
  }
};

TEST_F(RestoreEngineReceivingTest, FourInFlightRestoreWhatOneAtATimeDoes) {
  // 3 * kPart + 5 bytes make four parts, and the varying bytes make a part written at the wrong
  // offset show in the file.
  std::string large(3 * kPart + 5, 0);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 / 5);
  service.files["L"] = large;
  service.files["A"] = "alpha";
  service.files["B"] = "bravo";
  service.files["E"] = "";
  service.files["T"] = std::string(kPart, 't');
  const std::vector<BackupFileData> entries = {
      entry("photos", true, "P", 0, 1500000000),
      entry("photos:large.bin", false, "L", 3 * kPart + 5, 1500000001),
      entry("photos:2010:a.txt", false, "A", 5, 1500000002),
      entry("b.txt", false, "B", 5, 1500000003),
      entry("..:escape.txt", false, "B", 5, 1500000004),  // refused, the run goes on
      entry("empty", false, "E", 0, 1500000005),
      entry("two:exact.bin", false, "T", kPart, 1500000006),
  };

  // The refused "..:escape.txt" entry makes both runs end with 9999.
  EXPECT_EQ(restore(1, "one", dir.path() + "/one", entries), 9999);
  std::multiset<std::pair<std::string, long long>> asked;
  // A multiset keeps duplicates, so a part requested twice is seen.
  for (const auto& d : service.downloads) asked.emplace(d.fileId, d.offset);
  service.downloads.clear();

  // The first download waits for a second; the rest come back after a little while each.
  std::mutex mutex;
  std::condition_variable changed;
  int now = 0;
  int most = 0;
  bool heldOne = false;
  // The first download is held until a second one is in flight, which proves downloads overlap;
  // the others sleep for a time derived from the file id and offset, so they finish out of order.
  service.onDownload = [&](const std::string& fileId, long long offset) {
    std::unique_lock<std::mutex> lock(mutex);
    most = std::max(most, ++now);
    changed.notify_all();
    if (!heldOne) {
      heldOne = true;
      // The 10 second bound stops the test from hanging if downloads never overlap; the EXPECT_GE
      // on most then fails instead.
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return now >= 2; });
    } else {
      lock.unlock();
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::hash<std::string>()(fileId) % 2000 + offset % 1000));
      lock.lock();
    }
    --now;
    return 0;
  };
  EXPECT_EQ(restore(4, "four", dir.path() + "/four", entries), 9999);

  EXPECT_GE(most, 2);
  std::multiset<std::pair<std::string, long long>> askedByFour;
  for (const auto& d : service.downloads) askedByFour.emplace(d.fileId, d.offset);
  EXPECT_EQ(askedByFour, asked);  // every part once, none more
  EXPECT_EQ(tree(dir.path() + "/four"), tree(dir.path() + "/one"));
  EXPECT_EQ(readFile(dir.path() + "/four/photos/large.bin"), large);
  EXPECT_EQ(statuses("four"), statuses("one"));
  // Index 4 is the escape entry, which fails with '2' and error '9'.
  EXPECT_EQ(statuses("one")[4], std::make_pair('2', '9'));
  // large.bin is finished with no error status.
  EXPECT_EQ(statuses("one")[1], std::make_pair('1', '\0'));
}

// The cancel while four parts of a file are out: they are answered, no more is asked for, and
// the file in place is left as it was.
TEST_F(RestoreEngineReceivingTest, CancelWhileFourPartsAreInFlight) {
  const std::string dest = dir.path() + "/dest";
  writeFile(dest + "/keep.bin", "old content");
  // Six parts, so the file is still unfinished after the four that are in flight at the cancel.
  service.files["K"] = std::string(6 * kPart, 'n');
  service.files["S"] = "small";
  std::mutex mutex;
  std::condition_variable changed;
  int now = 0;
  bool cancelled = false;
  service.onDownload = [&](const std::string&, long long) {
    std::unique_lock<std::mutex> lock(mutex);
    // The fourth download to arrive cancels, and all four wait for that cancel, so exactly four
    // parts are out when it happens.
    if (++now == 4) {
      // The mutex is released while blocking on the main thread, so the other download threads are
      // not stuck on it.
      lock.unlock();
      onMainAndWait([&] { restores.cancelRestore("r1"); });
      lock.lock();
      cancelled = true;
      changed.notify_all();
    }
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return cancelled; });
    return 0;
  };
  EXPECT_EQ(restore(4, "r1", dest,
                    {entry("keep.bin", false, "K", 6 * kPart, 1500000000),
                     entry("after.txt", false, "S", 5, 1500000000)}),
            0);

  // No fifth part is requested after the cancel.
  EXPECT_EQ(service.downloads.size(), 4u);
  EXPECT_EQ(readFile(dest + "/keep.bin"), "old content");
  EXPECT_FALSE(std::filesystem::exists(dest + "/after.txt"));
  EXPECT_EQ(statuses("r1"), (std::vector<std::pair<char, char>>{{'2', '1'}, {'5', 0}}));
  int temporaries = 0;
  for (const auto& p : std::filesystem::directory_iterator(dest)) {
    // Counts names that start with "keep.bin."; exactly one temporary file is left beside the
    // file.
    temporaries += p.path().filename().string().rfind("keep.bin.", 0) == 0;
  }
  EXPECT_EQ(temporaries, 1);
}

}  // namespace
