/*
 * Tests NoticeCursor, which walks a list of fetched notices held by a NoticeList, showing them one
 * at a time. It skips notices the list already records as read, and when a window closes it
 * records the read and moves on to the next unread one. takeFetched returns 0 when there is
 * something to show and -1 when there is not. closedNoticeForm saves and reports the next index,
 * or -1. The fixture declares dir_, then list_, then cursor_, and they must stay in that order
 * because each member's initialiser uses the member before it.
 */
#include "settings/NoticeCursor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/NoticeList.h"
#include "support/LibsFakes.h"

namespace {

NoticeData message(const std::string& id, bool next = false) {
  NoticeData notice;
  notice.setNoticeId(id);
  notice.setNoticeType('2');
  notice.setNext(next);
  return notice;
}

class NoticeCursorTest : public ::testing::Test {
 protected:
  NoticeList fetchedOf(const std::vector<NoticeData>& notices) {
    NoticeList fetched("acc", dir_.path().c_str());
    for (const auto& n : notices) fetched.addNoticeData(n);
    return fetched;
  }
  // The OK button: the read flag as the notice window sets it.
  void confirm(bool ticked) {
    // Acts on whichever notice the cursor reports as shown, so this has to be called while a
    // notice is displayed.
    NoticeData* shown = list_.getNoticeData(cursor_.getDisplayNoticeIdx());
    ASSERT_NE(shown, nullptr);
    // A notice with next set counts as read only when its box is ticked. Any other notice is read
    // as soon as it is confirmed.
    shown->setNoticeRead(shown->getNext() ? ticked : true);
  }

  libs_test::TempDir dir_;
  NoticeList list_{"acc", dir_.path().c_str()};
  NoticeCursor cursor_{list_};
};

TEST_F(NoticeCursorTest, ThreeMessagesWithTheSecondReadShowFirstThenThirdThenNone) {
  // With m2 already read, the cursor shows m1, then skips to index 2 (m3), then has nothing left.
  // The reloaded file holds three reads: m2, m1 and m3.
  ASSERT_EQ(list_.readNotice("m2"), 0);
  EXPECT_EQ(cursor_.takeFetched(fetchedOf({message("m1"), message("m2"), message("m3")})), 0);
  confirm(true);
  std::int32_t next = 0;
  ASSERT_EQ(cursor_.closedNoticeForm(next), 0);
  EXPECT_EQ(next, 2);
  EXPECT_TRUE(cursor_.isShowing());
  confirm(true);
  ASSERT_EQ(cursor_.closedNoticeForm(next), 0);
  EXPECT_EQ(next, -1);
  EXPECT_EQ(cursor_.getDisplayNoticeIdx(), -1);
  EXPECT_TRUE(list_.checkRead("m1"));
  EXPECT_TRUE(list_.checkRead("m3"));

  NoticeList reloaded("acc", dir_.path().c_str());
  ASSERT_EQ(reloaded.load(), 0);
  EXPECT_EQ(reloaded.getReadNoticeDataCount(), 3);
}

TEST_F(NoticeCursorTest, EmptyOrAllReadListsShowNothing) {
  EXPECT_EQ(cursor_.takeFetched(fetchedOf({})), -1);
  EXPECT_EQ(cursor_.getDisplayNoticeIdx(), -1);
  ASSERT_EQ(list_.readNotice("m1"), 0);
  EXPECT_EQ(cursor_.takeFetched(fetchedOf({message("m1")})), -1);
  EXPECT_FALSE(cursor_.isShowing());
  // searchDispNoticeForm returns -1 when nothing is displayed.
  EXPECT_EQ(cursor_.searchDispNoticeForm(), -1);  // a negative index does nothing
}

TEST_F(NoticeCursorTest, AWarningWithNextComesBackUntilItsBoxIsTicked) {
  NoticeData warning = message("202612", true);
  warning.setNoticeType('1');
  std::int32_t next = 0;
  // The warning is shown again after each unticked confirmation and is recorded as read only after
  // the ticked one, so the final fetch finds nothing to show.
  for (bool ticked : {false, false, true}) {
    ASSERT_EQ(cursor_.takeFetched(fetchedOf({warning})), 0) << "shown again while unticked";
    confirm(ticked);
    ASSERT_EQ(cursor_.closedNoticeForm(next), 0);
    EXPECT_EQ(next, -1);
  }
  EXPECT_EQ(cursor_.takeFetched(fetchedOf({warning})), -1);
  EXPECT_EQ(list_.getReadNoticeData(0)->getNoticeId(), "202612");
}

TEST_F(NoticeCursorTest, AWindowClosedWithoutOkLeavesTheNoticeUnread) {
  ASSERT_EQ(cursor_.takeFetched(fetchedOf({message("m1"), message("m2")})), 0);
  std::int32_t next = 0;
  // Without confirm, closing still moves to index 1 but records nothing for m1.
  ASSERT_EQ(cursor_.closedNoticeForm(next), 0);
  EXPECT_EQ(next, 1);
  EXPECT_FALSE(list_.checkRead("m1"));
}

TEST_F(NoticeCursorTest, AFailedSaveKeepsTheIndexSoPollsStop) {
  ASSERT_EQ(cursor_.takeFetched(fetchedOf({message("m1"), message("m2")})), 0);
  confirm(true);
  // The account directory's place is taken by a file: the read-notice file cannot be saved.
  libs_test::writeFile(dir_.path() + "/acc", "x");
  std::int32_t next = 5;
  // On a failed save the result is non-zero and next is -1, but the cursor stays on index 0 and
  // still reports showing.
  EXPECT_NE(cursor_.closedNoticeForm(next), 0);
  EXPECT_EQ(next, -1);
  EXPECT_EQ(cursor_.getDisplayNoticeIdx(), 0);
  EXPECT_TRUE(cursor_.isShowing());
}

}  // namespace
