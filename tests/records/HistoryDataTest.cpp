/*
 * Tests HistoryData. A status character maps to a Japanese text, and the full text for status '2'
 * adds a reason in parentheses for known error codes. setFileSize also formats a size text.
 * getStartAtToTimeT reads a 14-digit start time as local time and gives 0 for damaged input.
 * makeClientRestoreId returns a fresh 32-digit lowercase hex id on every call, and set copies
 * every field.
 */
#include "records/HistoryData.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "foundation/md5.h"

TEST(HistoryDataTest, StatusTexts) {
  struct Case {
    char status;
    char errorStatus;
    const char* statusText;  // null: buffer left alone
    const char* fullText;
  };
  // Under status '2', error codes '1', '2', '3' and '9' each add a reason, while '4' adds none.
  // Statuses '4' and zero are unknown and leave both buffers untouched.
  const Case cases[] = {
      {'0', 0, "実行中", "実行中"},
      {'1', 0, "完了", "完了"},
      {'2', '2', "未完了", "未完了(容量不足)"},
      {'2', '1', "未完了", "未完了(中断)"},
      {'2', '3', "未完了", "未完了(禁止文字検出)"},
      {'2', '9', "未完了", "未完了(不慮の事態)"},
      {'2', '4', "未完了", "未完了"},
      {'3', '0', "未実行", "未実行"},
      {'4', '1', nullptr, nullptr},
      {0, '9', nullptr, nullptr},
  };
  for (const Case& c : cases) {
    HistoryData history;
    history.setStatus(c.status);
    history.setErrorStatus(c.errorStatus);
    std::string text = "unchanged";
    std::string full = "unchanged";
    // Both calls return 0 even for an unknown status, so the caller can only tell the difference
    // by whether the buffer changed.
    EXPECT_EQ(history.getStatusText(text), 0);
    EXPECT_EQ(history.getStatusAndErrorStatusText(full), 0);
    EXPECT_EQ(text, c.statusText ? c.statusText : "unchanged") << c.status << c.errorStatus;
    EXPECT_EQ(full, c.fullText ? c.fullText : "unchanged") << c.status << c.errorStatus;
  }
}

TEST(HistoryDataTest, FileSizeSetsSizeText) {
  HistoryData history;
  // 1536 bytes divided by 1024 gives 1.5, shown with one decimal as "1.5KB".
  history.setFileSize(1536);
  EXPECT_EQ(history.getFileSize(), 1536);
  EXPECT_EQ(history.getFileSizeText(), "1.5KB");
  // A negative size is still stored, but no new text is made for it.
  history.setFileSize(-1);  // no text for a negative size: the old one stays
  EXPECT_EQ(history.getFileSize(), -1);
  EXPECT_EQ(history.getFileSizeText(), "1.5KB");
}

TEST(HistoryDataTest, StartAtToTimeTIsLocalTime) {
  HistoryData history;
  EXPECT_EQ(history.getStartAtToTimeT(), 0);
  history.setStartAt("");
  EXPECT_EQ(history.getStartAtToTimeT(), 0);
  // Only 7 characters are given where the function expects 14 digits.
  history.setStartAt("2024011");  // damaged: too short
  EXPECT_EQ(history.getStartAtToTimeT(), 0);
  history.setStartAt("2024x102030405");
  EXPECT_EQ(history.getStartAtToTimeT(), 0);

  // The expected value is worked out with mktime: tm_year 124 is 2024-1900, tm_mon 2 is March
  // because months count from 0, and a tm_isdst of -1 leaves daylight saving time for mktime to
  // decide.
  history.setStartAt("20240315123456");
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 2;
  tm.tm_mday = 15;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  tm.tm_isdst = -1;
  EXPECT_EQ(history.getStartAtToTimeT(), static_cast<std::int64_t>(std::mktime(&tm)));
}

TEST(HistoryDataTest, ClientRestoreIdIsNewEvenForTheSameFields) {
  HistoryData history;
  history.setStartAt("20240101000000");
  history.setFromFileId("F");
  history.setToFolder("/home/u/restore");
  std::string first, second;
  ASSERT_EQ(history.makeClientRestoreId(first), 0);
  // Two calls with identical fields must still give different ids.
  ASSERT_EQ(history.makeClientRestoreId(second), 0);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  EXPECT_NE(first, second);
}

TEST(HistoryDataTest, SetCopiesEveryField) {
  HistoryData source;
  source.setAutobackupId("AB");
  source.setClientAutobackupId("CA");
  source.setClientRestoreId("CR");
  source.setStartAt("20240101000000");
  source.setEndAt("20240101000100");
  source.setFromFolder("/from");
  source.setFromFileId("FF");
  source.setFromFolderFlg('1');
  source.setToFolder("/to");
  source.setToFileId("TF");
  source.setToFolderFlg('1');
  source.setFileCount(7);
  source.setFileSize(2048);
  source.setStatus('2');
  source.setErrorStatus('9');
  source.setExecMode('2');
  source.setTargetDate("20231231");
  source.setNotExistDownloadFlg(true);
  HistoryData copy;
  copy.set(source);
  EXPECT_EQ(copy.getAutobackupId(), "AB");
  EXPECT_EQ(copy.getClientAutobackupId(), "CA");
  EXPECT_EQ(copy.getClientRestoreId(), "CR");
  EXPECT_EQ(copy.getStartAt(), "20240101000000");
  EXPECT_EQ(copy.getEndAt(), "20240101000100");
  EXPECT_EQ(copy.getFromFolder(), "/from");
  EXPECT_EQ(copy.getFromFileId(), "FF");
  EXPECT_EQ(copy.getFromFolderFlg(), '1');
  EXPECT_EQ(copy.getToFolder(), "/to");
  EXPECT_EQ(copy.getToFileId(), "TF");
  EXPECT_EQ(copy.getToFolderFlg(), '1');
  EXPECT_EQ(copy.getFileCount(), 7);
  EXPECT_EQ(copy.getFileSize(), 2048);
  // The size text shows 2048/1024 = 2.0 as "2.0KB" on the copy too.
  EXPECT_EQ(copy.getFileSizeText(), "2.0KB");
  EXPECT_EQ(copy.getStatus(), '2');
  EXPECT_EQ(copy.getErrorStatus(), '9');
  EXPECT_EQ(copy.getExecMode(), '2');
  EXPECT_EQ(copy.getTargetDate(), "20231231");
  EXPECT_TRUE(copy.getNotExistDownloadFlg());
}
