/*
 * Checks BackupRunGuard. It decides whether any configured backup folder is running by asking a
 * RunAnswer callback about each folder's autobackup id, where '0' means not running. answerOfSaved
 * builds such a callback from a saved history list.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "records/BackupFolderData.h"
#include "records/HistoryList.h"
#include "runs/BackupRunGuard.h"
#include "settings/BackupSettings.h"

namespace {

BackupFolderData folder(const std::string& path, const std::string& id) {
  BackupFolderData f;
  f.setFolderPath(path);
  f.setAddDate("20260101000000");
  f.setClientAutobackupId(id);
  return f;
}

HistoryData entry(const std::string& id, char status, char execMode) {
  HistoryData h;
  h.setClientAutobackupId(id);
  h.setStatus(status);
  h.setExecMode(execMode);
  return h;
}

TEST(BackupRunGuardTest, AnyFolderRunsOnlyWhenAStoredIdIsAnsweredNotZero) {
  struct Case {
    const char* name;
    std::map<std::string, char> answers;  // ids not listed answer '0'
    bool running;
  } cases[] = {
      {"nothing runs", {}, false},
      {"automatic run of b", {{"id-b", '1'}}, true},
      {"user run of a", {{"id-a", '2'}}, true},
      {"cancel requested", {{"id-b", '3'}}, true},
      {"a run of no configured folder", {{"id-x", '2'}}, false},
      // The folder without an id is never asked, whatever the answer for "" would be.
      {"empty id", {{"", '2'}}, false},
  };
  // Three folders are configured; the third has an empty id.
  BackupSettings settings("acct", "/nonexistent");
  ASSERT_EQ(settings.addBackupFolderData(folder("/a", "id-a")), 0);
  ASSERT_EQ(settings.addBackupFolderData(folder("/b", "id-b")), 0);
  ASSERT_EQ(settings.addBackupFolderData(folder("/c", "")), 0);
  for (const Case& c : cases) {
    // Looks up the id in the case's map; any id that is not listed answers '0'.
    const BackupRunGuard::RunAnswer answer = [&c](const std::string& id) {
      const auto found = c.answers.find(id);
      return found == c.answers.end() ? '0' : found->second;
    };
    EXPECT_EQ(BackupRunGuard::anyFolderRunning(settings, answer), c.running) << c.name;
  }
  // The folder with an empty id answers '0' even though the callback would answer '2'.
  EXPECT_EQ(BackupRunGuard::folderAnswer(*settings.getBackupFolderData(2),
                                         [](const std::string&) { return '2'; }),
            '0');
}

// Appended at the tail in order, so the first entry of each id is its newest.
TEST(BackupRunGuardTest, SavedHistoryAnswersFromTheNewestEntryOfTheId) {
  HistoryList list;
  // Newest first: "again" ran before (ended) and runs now; "ended" ran and ended.
  list.addHistoryData(entry("again", '0', '2'), HistoryList::kAtTail);
  list.addHistoryData(entry("auto", '0', '1'), HistoryList::kAtTail);
  list.addHistoryData(entry("ended", '1', '2'), HistoryList::kAtTail);
  list.addHistoryData(entry("ended", '0', '1'), HistoryList::kAtTail);
  list.addHistoryData(entry("again", '2', '1'), HistoryList::kAtTail);
  // In these cases the answer is the newest entry's exec mode when its status is '0', and '0'
  // otherwise. So "again" gives '2', "auto" gives '1', and "ended" gives '0' because its newest
  // entry has status '1', even though an older entry has status '0'.
  const BackupRunGuard::RunAnswer answer = BackupRunGuard::answerOfSaved(list);
  EXPECT_EQ(answer("again"), '2');
  EXPECT_EQ(answer("auto"), '1');
  EXPECT_EQ(answer("ended"), '0');
  // An id with no entries answers '0'.
  EXPECT_EQ(answer("unknown"), '0');
}

}  // namespace
