/*
 * Checks HistoryRepair on backup history. leftRunning collects the ids of entries still at status
 * '0' whose run, according to a predicate, is gone. markInterrupted sets such entries to status
 * '2' with error status '9'. markEnded ends them as '1' if they have an end time, and otherwise as
 * interrupted. markInterruptedAndSave does the same through a SharedHistoryList, saves only on
 * change and returns the save's code.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/SharedHistoryList.h"
#include "records/HistoryList.h"
#include "runs/HistoryRepair.h"

namespace {

HistoryData entry(const std::string& id, char status, const std::string& endAt = "",
                  char errorStatus = 0) {
  HistoryData h;
  h.setClientAutobackupId(id);
  h.setStatus(status);
  h.setErrorStatus(errorStatus);
  h.setEndAt(endAt);
  return h;
}

class HistoryRepairTest : public ::testing::Test {
 protected:
  void add(const HistoryData& h) { list.addHistoryData(h, HistoryList::kAtTail); }
  const HistoryData& at(int i) { return *list.getHistoryData(i); }
  // The set lists the ids whose runs are still live; every other id counts as gone.
  std::vector<std::string> leftRunning(std::set<std::string> running) {
    return HistoryRepair::leftRunning(list, HistoryRepair::backupId,
                                      [&](const std::string& id) { return running.count(id) > 0; });
  }

  HistoryList list;
};

TEST_F(HistoryRepairTest, OnlyEntriesAtRunningWhoseRunIsGoneAreRepaired) {
  add(entry("going", '0'));
  add(entry("crashed", '0'));
  add(entry("done", '1', "20260101010101"));
  add(entry("stopped", '2', "20260101010101", '1'));

  // "going" is live, and "done" and "stopped" are not at status '0', so only "crashed" is left.
  const auto ids = leftRunning({"going"});
  ASSERT_EQ(ids, std::vector<std::string>{"crashed"});
  EXPECT_TRUE(HistoryRepair::markInterrupted(list, HistoryRepair::backupId, ids));
  EXPECT_EQ(at(0).getStatus(), '0');
  EXPECT_EQ(at(1).getStatus(), '2');
  EXPECT_EQ(at(1).getErrorStatus(), '9');
  EXPECT_EQ(at(2).getStatus(), '1');
  EXPECT_EQ(at(3).getErrorStatus(), '1');
  // Nothing at status '0' is left for those ids, so a second call reports no change.
  EXPECT_FALSE(HistoryRepair::markInterrupted(list, HistoryRepair::backupId, ids));
}

TEST_F(HistoryRepairTest, ARunStartedAfterTheLookIsNotRepaired) {
  add(entry("crashed", '0'));
  const auto ids = leftRunning({});
  // A new run of its own id enters the list between the look and the repair.
  list.addHistoryData(entry("new", '0'), HistoryList::kAtHead);
  HistoryRepair::markInterrupted(list, HistoryRepair::backupId, ids);
  EXPECT_EQ(at(0).getStatus(), '0');
  EXPECT_EQ(at(1).getStatus(), '2');
}

TEST_F(HistoryRepairTest, RefreshEndsWithOrWithoutAnEndTime) {
  add(entry("noEnd", '0'));
  add(entry("noEndCancelled", '0', "", '1'));
  add(entry("ended", '0', "20260101010101"));
  // "noEnd" has no end time, so it is interrupted with '2' and '9'. "ended" has one, so it ends as
  // '1'.
  EXPECT_TRUE(HistoryRepair::markEnded(list, HistoryRepair::backupId, leftRunning({})));
  EXPECT_EQ(at(0).getStatus(), '2');
  EXPECT_EQ(at(0).getErrorStatus(), '9');
  EXPECT_EQ(at(1).getStatus(), '2');
  EXPECT_EQ(at(1).getErrorStatus(), '1');  // a set error status stays
  EXPECT_EQ(at(2).getStatus(), '1');
}

TEST_F(HistoryRepairTest, SavesOnlyWhenSomethingChanged) {
  int saves = 0;
  // Every save is counted and reports 1105, so the test can see both how many saves happen and
  // that the code is passed on.
  SharedHistoryList shared(list, [&](const HistoryList&) {
    ++saves;
    return 1105;
  });
  add(entry("done", '1'));
  bool changed = true;
  EXPECT_EQ(
      HistoryRepair::markInterruptedAndSave(shared, HistoryRepair::backupId, {"done"}, changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(saves, 0);

  add(entry("crashed", '0'));
  EXPECT_EQ(
      HistoryRepair::markInterruptedAndSave(shared, HistoryRepair::backupId, {"crashed"}, changed),
      1105);  // the save's failure is the job's
  EXPECT_TRUE(changed);
  EXPECT_EQ(saves, 1);
}

}  // namespace
