/*
 * Checks how HistoryList stores, finds and removes HistoryData records. It covers where
 * addHistoryData puts a record for each position code, lookups by index or by a kind of id, and
 * how deletes shift the records behind them. The helper entry builds records with only their ids
 * set, and ids reads the list back in order. Each test builds its own list, so no state is shared
 * between tests.
 */
#include "records/HistoryList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The restore id defaults to empty, so most tests only need to pass an autobackup id.
HistoryData entry(const std::string& autobackupId, const std::string& restoreId = "") {
  HistoryData data;
  data.setClientAutobackupId(autobackupId);
  data.setClientRestoreId(restoreId);
  return data;
}

// Walks indexes from 0 up to the count, so the result shows list order; three head inserts of a,
// b, c read back as {"c", "b", "a"}.
std::vector<std::string> ids(const HistoryList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getHistoryDataCount(); ++i)
    out.push_back(list.getHistoryData(i)->getClientAutobackupId());
  return out;
}

}  // namespace

TEST(HistoryListTest, AddPositions) {
  struct Case {
    char position;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {'1', {"c", "b", "a"}},  // newest first
      {'2', {"a", "b", "c"}},
      {'0', {"a", "b", "c"}},  // any other position appends
  };
  // The same HistoryData object is changed and added three times. The expected ids differ per
  // slot, which shows the list keeps its own copy of each record instead of the pointer.
  for (const Case& c : cases) {
    HistoryList list;
    HistoryData data;
    for (const char* id : {"a", "b", "c"}) {
      data.setClientAutobackupId(id);
      ASSERT_EQ(list.addHistoryData(&data, c.position), 0);
    }
    EXPECT_EQ(ids(list), c.expected) << c.position;
  }
}

TEST(HistoryListTest, SameRecordAtHeadThreeTimesGivesSeparateCopies) {
  HistoryList list;
  HistoryData data = entry("x");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(list.addHistoryData(data, '1'), 0);
  ASSERT_EQ(list.getHistoryDataCount(), 3);
  // Only slot 0 changes, and the caller's record still reads "x", so each insert made a separate
  // copy.
  list.getHistoryData(0)->setClientAutobackupId("changed");
  EXPECT_EQ(ids(list), (std::vector<std::string>{"changed", "x", "x"}));
  EXPECT_EQ(data.getClientAutobackupId(), "x");
}

// Trace: a gives [a]; b at the head gives [b, a]; c at the tail gives [b, a, c]; d at the head
// gives [d, b, a, c].
TEST(HistoryListTest, MixedPositions) {
  HistoryList list;
  list.addHistoryData(entry("a"), '2');
  list.addHistoryData(entry("b"), '1');
  list.addHistoryData(entry("c"), '2');
  list.addHistoryData(entry("d"), '1');
  EXPECT_EQ(ids(list), (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST(HistoryListTest, NullRecordLeavesListUnchanged) {
  HistoryList list;
  list.addHistoryData(entry("a"), '1');
  // A null record is refused with 1001 before anything is inserted.
  EXPECT_EQ(list.addHistoryData(nullptr, '1'), 1001);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a"}));
}

TEST(HistoryListTest, FindByKindAndId) {
  HistoryList list;
  list.addHistoryData(entry("A1", "R1"), '2');
  list.addHistoryData(entry("A2", "R2"), '2');
  list.addHistoryData(entry("A2", "R3"), '2');  // duplicate autobackup id: first wins

  // Kind '1' searches restore ids and kind '2' searches autobackup ids. The search returns the
  // first match, so "A2" gives index 1 and not 2.
  EXPECT_EQ(list.getHistoryDataIndex('1', "R2"), 1);
  EXPECT_EQ(list.getHistoryDataIndex('2', "A2"), 1);
  EXPECT_EQ(list.getHistoryDataIndex('2', "A1"), 0);
  EXPECT_EQ(list.getHistoryDataIndex('1', "A1"), -1);  // wrong kind of id
  EXPECT_EQ(list.getHistoryDataIndex('3', "A1"), -1);  // unknown kind
  EXPECT_EQ(list.getHistoryDataIndex('2', "A"), -1);   // exact match only
  EXPECT_EQ(list.getHistoryDataIndex('1', ""), -1);    // every restore id is set

  ASSERT_NE(list.getHistoryData('1', "R3"), nullptr);
  EXPECT_EQ(list.getHistoryData('1', "R3")->getClientAutobackupId(), "A2");
  EXPECT_EQ(list.getHistoryData('2', "none"), nullptr);
  // An index outside 0 to count-1 gives nullptr on either side.
  EXPECT_EQ(list.getHistoryData(-1), nullptr);
  EXPECT_EQ(list.getHistoryData(3), nullptr);
}

TEST(HistoryListTest, DeleteKeepsOrder) {
  HistoryList list;
  for (const char* id : {"a", "b", "c", "d"}) list.addHistoryData(entry(id), '2');
  // Deleting index 2 of [a, b, c, d] shifts d down to index 2, and the order of the rest is kept.
  ASSERT_EQ(list.deleteHistoryData(2), 0);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "b", "d"}));
  ASSERT_EQ(list.deleteHistoryData(0), 0);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"b", "d"}));
  // After two deletes only indexes 0 and 1 exist, so 2 and -1 both give 1003.
  EXPECT_EQ(list.deleteHistoryData(2), 1003);
  EXPECT_EQ(list.deleteHistoryData(-1), 1003);
}
