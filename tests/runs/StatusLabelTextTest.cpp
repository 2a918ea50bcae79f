/*
 * Checks the table that turns status numbers into label text and icon names, the suffixes added
 * for error statuses, and how history and detail status characters map to those label numbers.
 * Each table is walked in a loop, and the input is streamed into the failure message so a failing
 * row identifies itself.
 */
#include <gtest/gtest.h>

#include "records/HistoryData.h"
#include "runs/StatusLabelText.h"

namespace {

// Numbers 1 to 9 each have a text and an icon; 0, 10 and -1 are outside that range and give empty
// strings for both.
TEST(StatusLabelTextTest, EveryStatusNumberHasItsTextAndIcon) {
  struct Case {
    int status;
    const char* text;
    const char* icon;
  };
  const Case cases[] = {
      {1, "実行中", "icnRunning"},
      {2, "アップロード中", "icnUploading"},
      {3, "復元中", "icnDownloading"},
      {4, "完了", "icnComplete"},
      {5, "未完了", "icnIncomplete"},
      {6, "待機中", "icnWait"},
      {7, "対象外", "icnExcluded"},
      {8, "差分なし", "icnNodifference"},
      {9, "未実行", "icnUnexecuted"},
      {0, "", ""},
      {10, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(StatusLabelText::text(c.status), c.text) << c.status;
    EXPECT_STREQ(StatusLabelText::iconName(c.status), c.icon) << c.status;
  }
}

TEST(StatusLabelTextTest, ErrorSuffixGoesOnASecondLine) {
  // labelText places the suffix for error status '1', '2', '3' or '9' after a CRLF; error status 0
  // or any other character adds nothing.
  EXPECT_EQ(StatusLabelText::labelText(5, '1'), "未完了\r\n(中断)");
  EXPECT_EQ(StatusLabelText::labelText(5, '2'), "未完了\r\n(容量不足)");
  EXPECT_EQ(StatusLabelText::labelText(9, '3'), "未実行\r\n(禁止文字検出)");
  EXPECT_EQ(StatusLabelText::labelText(5, '9'), "未完了\r\n(不慮の事態)");
  EXPECT_EQ(StatusLabelText::labelText(4, 0), "完了");
  EXPECT_EQ(StatusLabelText::labelText(4, '7'), "完了");  // no suffix for other characters
}

TEST(StatusLabelTextTest, HistoryEntryToLabelAndOneLineText) {
  struct Case {
    char status;
    char errorStatus;
    int label;
    const char* line;
  };
  // History status '0' maps to label 1, '1' to 4, '2' to 5, '3' to 9, and any other character to 0
  // with empty text. historyText joins the suffix without a line break and drops it for a running
  // entry even when its error status is '9'.
  const Case cases[] = {
      {'0', '9', 1, "実行中"},  // no suffix while it runs
      {'1', 0, 4, "完了"},
      {'2', '1', 5, "未完了(中断)"},
      {'2', '2', 5, "未完了(容量不足)"},
      {'2', '3', 5, "未完了(禁止文字検出)"},
      {'2', '9', 5, "未完了(不慮の事態)"},
      {'3', 0, 9, "未実行"},
      {'x', 0, 0, ""},
  };
  for (const Case& c : cases) {
    HistoryData entry;
    entry.setStatus(c.status);
    entry.setErrorStatus(c.errorStatus);
    EXPECT_EQ(StatusLabelText::forHistory(c.status), c.label) << c.status;
    EXPECT_EQ(StatusLabelText::historyText(entry), c.line) << c.status;
  }
}

TEST(StatusLabelTextTest, DetailEntryToLabel) {
  // Detail statuses '1' to '5' map to labels 4, 5, 7, 8 and 9; '0' and the null character both
  // give 0.
  const std::pair<char, int> cases[] = {{'1', 4}, {'2', 5}, {'3', 7}, {'4', 8},
                                        {'5', 9}, {'0', 0}, {0, 0}};
  for (const auto& [status, label] : cases) {
    EXPECT_EQ(StatusLabelText::forEntry(status), label) << status;
  }
}

}  // namespace
