#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "support/RunFixture.h"

using namespace libs_test;

namespace {

constexpr long long kPart = 2097152;

// Requests the fake service has open at once. hold() keeps the first request until a second
// one has come, then lets each wait a little, so that answers come back out of order.
class InFlight {
 public:
  void hold(const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++now_;
    most_ = std::max(most_, now_);
    changed_.notify_all();
    if (!heldOne_) {
      heldOne_ = true;
      changed_.wait_for(lock, std::chrono::seconds(10), [this] { return now_ >= 2; });
    } else {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(std::hash<std::string>()(key) % 3000));
      lock.lock();
    }
    --now_;
  }
  // Keeps every request until `count` are open together (the last to come runs `then` first).
  void gather(int count, const std::function<void()>& then) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++now_;
    most_ = std::max(most_, now_);
    if (now_ == count && !gathered_) {
      gathered_ = true;
      lock.unlock();
      then();
      lock.lock();
      changed_.notify_all();
    }
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return gathered_; });
    --now_;
  }
  int most() {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int now_ = 0;
  int most_ = 0;
  bool heldOne_ = false;
  bool gathered_ = false;
};

// Everything of a run that the user, the files and the service see, with the service's folder
// ids turned back into local paths.
struct Seen {
  std::vector<std::tuple<std::string, char, char>> entries;  // path, status, error status
  std::string record;                                        // e.g. "未完了(禁止文字検出)"
  int code = 0;
  std::multiset<std::tuple<std::string, std::string>> folders;  // path, parent's path
  std::multiset<std::tuple<std::string, long long, long long, std::string, std::size_t, std::size_t,
                           long long>>
      parts;  // parent's path, offset, file size, relative path, bytes, hash, mtime
  std::vector<char> endStatuses;
  bool operator==(const Seen&) const = default;
};

class BackupEngineSendingTest : public RunFixture {
 protected:
  void makeTree() {
    std::filesystem::remove_all(root);
    writeFile(root + "/a.txt", "a");
    writeFile(root + "/b/c.txt", "c");
    writeFile(root + "/b/d/e.bin", std::string(2 * kPart + 7, 'e'));
    writeFile(root + "/b/d/f.txt", "f");
    writeFile(root + "/g/h.txt", "h");
    writeFile(root + "/g/i/j.txt", "j");
    writeFile(root + "/g/i/k/l.txt", "l");
    writeFile(root + "/k.bin", std::string(kPart + 1, 'k'));
    writeFile(root + "/m/empty", "");
    writeFile(root + "/bad*dir/x.txt", "x");
    writeFile(root + "/bad*dir/y/z.txt", "z");
    writeFile(root + "/z.txt", "z");
    for (const auto& p : std::filesystem::recursive_directory_iterator(root)) {
      if (p.is_regular_file()) setMtime(p.path().string(), 1700000000);
    }
  }

  // The path of the folder the service knows by `id` ("F<n>": the n-th folder request).
  std::string pathOf(const std::string& id) {
    if (id == "TO") return "TO";
    const std::size_t n = std::stoul(id.substr(1));
    return n >= 1 && n <= service.folders.size() ? service.folders[n - 1].path : "?" + id;
  }

  Seen seen(const std::string& id, HistoryData* record, int code) {
    Seen s;
    const BackupFileList& list = store.details[id];
    for (int i = 0; i < list.getBackupFileDataCount(); ++i) {
      const BackupFileData* e = list.getBackupFileData(i);
      s.entries.emplace_back(e->getFilePath(), e->getStatus(), e->getErrorStatus());
    }
    record->getStatusAndErrorStatusText(s.record);
    s.code = code;
    for (const auto& f : service.folders) s.folders.emplace(f.path, pathOf(f.parentId));
    for (const Part& p : service.parts) {
      s.parts.emplace(pathOf(p.parentId), p.offset, p.fileSize, p.relativePath, p.bytes, p.hash,
                      p.mtime);
    }
    for (const auto& end : service.ends) s.endStatuses.push_back(end.errorStatus);
    return s;
  }

  // A first run and an unchanged re-run (one file touched), with `k` requests in flight.
  std::vector<Seen> firstAndRerun(int k, const std::string& world) {
    backups.setParallelRequests(k);
    makeTree();
    std::vector<Seen> runs;
    for (const std::string run : {"first", "rerun"}) {
      service.folders.clear();
      service.parts.clear();
      service.ends.clear();
      const std::string id = world + run;
      HistoryData* record = addBackupRecord(id);
      backupHistory.update([&](HistoryList&) { record->setFromFileId(world); });
      const int code = runBackup(record);
      runs.push_back(seen(id, record, code));
      checkOrder();
      setMtime(root + "/g/i/j.txt", 1700000500);
    }
    return runs;
  }

  // A file's parts went out in order, and a folder only under one created before it.
  void checkOrder() {
    std::map<std::string, long long> lastOffset;
    for (const Part& p : service.parts) {
      auto [at, fresh] = lastOffset.emplace(p.relativePath, p.offset);
      if (!fresh) {
        EXPECT_GT(p.offset, at->second) << p.relativePath;
        at->second = p.offset;
      }
    }
    for (std::size_t n = 0; n < service.folders.size(); ++n) {
      const std::string& parent = service.folders[n].parentId;
      if (parent == "TO") continue;
      EXPECT_LT(std::stoul(parent.substr(1)), n + 1) << service.folders[n].path;
      EXPECT_EQ(pathOf(parent), std::filesystem::path(service.folders[n].path).parent_path());
    }
  }
};

TEST_F(BackupEngineSendingTest, FourInFlightSendAndRecordWhatOneAtATimeDoes) {
  service.onFolder = [](const std::string& path) {
    return path.find('*') != std::string::npos ? 8011 : 0;
  };
  const std::vector<Seen> one = firstAndRerun(1, "one");

  InFlight inFlight;
  service.onFolder = [&](const std::string& path) {
    if (path != root) inFlight.hold(path);  // the from-folder goes alone, before the rest
    return path.find('*') != std::string::npos ? 8011 : 0;
  };
  service.onPart = [&](const Part& p, int) {
    inFlight.hold(p.relativePath + std::to_string(p.offset));
    return 0;
  };
  const std::vector<Seen> four = firstAndRerun(4, "four");

  EXPECT_GE(inFlight.most(), 2);
  ASSERT_EQ(one.size(), four.size());
  for (std::size_t r = 0; r < one.size(); ++r) {
    SCOPED_TRACE(r == 0 ? "first run" : "re-run");
    EXPECT_EQ(four[r].entries, one[r].entries);
    EXPECT_EQ(four[r].record, one[r].record);
    EXPECT_EQ(four[r].code, one[r].code);
    EXPECT_EQ(four[r].folders, one[r].folders);
    EXPECT_EQ(four[r].parts, one[r].parts);
    EXPECT_EQ(four[r].endStatuses, one[r].endStatuses);
  }
  EXPECT_EQ(one[0].record, "未完了(禁止文字検出)");
  EXPECT_EQ(one[1].parts.size(), 1u);  // the touched file alone
  EXPECT_EQ(one[1].folders.size(), one[0].folders.size());
}

// The cancel or a quota answer while four requests are out: those four are answered, nothing
// goes out after them, and the end request comes last.
TEST_F(BackupEngineSendingTest, CancelOrNoSpaceWhileFourAreInFlight) {
  struct Case {
    const char* name;
    long long fileSize;
    bool noSpace;  // else the cancel
    const char* record;
    // Of the entries in list order; the first four are those in flight. X: the one answered
    // "no space".
    const char* statuses;
    const char* errorStatuses;  // '-' none
    char endStatus;
  };
  const std::vector<Case> cases = {
      {"cancel, one-part files", 10, false, "未完了(中断)", "11115555", "----1---", '1'},
      {"cancel, three-part files", 2 * kPart + 1, false, "未完了(中断)", "22225555", "1111----",
       '1'},
      {"no space for one of them", 10, true, "未完了(容量不足)", "111X5555", "---X----", '2'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    for (int f = 0; f < 8; ++f) {
      writeFile(root + "/f" + std::to_string(f), std::string(c.fileSize, 'x'));
    }
    service.parts.clear();
    service.calls.clear();
    service.ends.clear();
    const std::string id = std::string("run-") + c.name;
    HistoryData* record = addBackupRecord(id);
    backups.setParallelRequests(4);
    InFlight inFlight;
    std::mutex mutex;
    std::string refused;  // the file answered "no space"
    std::atomic<bool> noSpaceSeen{false};
    service.onPart = [&](const Part& p, int) {
      if (!c.noSpace) {
        inFlight.gather(4, [&] { onMainAndWait([&] { backups.cancelBackup(id); }); });
        return 0;
      }
      bool refuse = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (refused.empty()) refused = p.name;
        refuse = refused == p.name;
      }
      inFlight.gather(4, [] {});
      if (refuse) return 9001;
      // Answered only once the run shows the refused file: it has heard of the answer.
      while (!noSpaceSeen) {
        onMainAndWait([&] {
          ORBBackupState2WindowController* run = backups.getController(0);
          noSpaceSeen = run && std::ranges::count(run->errorStatusList(), '2') == 1;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return 0;
    };

    const int code = runBackup(record);
    EXPECT_EQ(code, c.noSpace ? 9001 : 0);
    EXPECT_EQ(inFlight.most(), 4);
    const BackupFileList& list = store.details[id];
    ASSERT_EQ(list.getBackupFileDataCount(), 8);
    std::set<std::string> inFlightNames;
    for (int i = 0; i < 8; ++i) {
      const BackupFileData* e = list.getBackupFileData(i);
      if (i < 4) inFlightNames.insert(e->getFileName());
      const bool isRefused = e->getFileName() == refused;
      EXPECT_EQ(e->getStatus(), isRefused ? '2' : (c.statuses[i] == 'X' ? '1' : c.statuses[i]))
          << i;
      const char error = isRefused ? '2'
                         : c.errorStatuses[i] == '-' || c.errorStatuses[i] == 'X'
                             ? 0
                             : c.errorStatuses[i];
      EXPECT_EQ(e->getErrorStatus(), error) << i;
    }
    std::set<std::string> sent;
    for (const Part& p : service.parts) sent.insert(p.name);
    if (c.noSpace) inFlightNames.erase(refused);
    EXPECT_EQ(sent, inFlightNames);
    EXPECT_EQ(service.parts.size(), sent.size());  // one part each: nothing after the four
    ASSERT_FALSE(service.calls.empty());
    EXPECT_EQ(service.calls.back(), "end");
    ASSERT_EQ(service.ends.size(), 1u);
    EXPECT_EQ(service.ends.back().errorStatus, c.endStatus);
    std::string text;
    record->getStatusAndErrorStatusText(text);
    EXPECT_EQ(text, c.record);
  }
}

}  // namespace
