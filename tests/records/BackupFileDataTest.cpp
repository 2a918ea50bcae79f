/*
 * Tests BackupFileData and BackupFileList. A status character maps to a Japanese text, and unknown
 * or zero statuses give an empty text. A nonzero error status sets the error flag. set(FileData,
 * base) copies the file fields, makes both relative paths by cutting the base prefix, derives the
 * folder flag from the type, and clears target, status and error. The list keeps entries in order,
 * refuses null with 1001, answers a bad index with nullptr or 1003, adds up totals and cuts the
 * size text to ten characters.
 */
#include "records/BackupFileData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/BackupFileList.h"

// Statuses '1' to '5' each have a text. '6', '0' and the zero character all give an empty text.
TEST(BackupFileDataTest, StatusTexts) {
  const std::vector<std::pair<char, std::string>> cases = {
      {'1', "完了"},   {'2', "未完了"}, {'3', "対象外"}, {'4', "差分なし"},
      {'5', "未実行"}, {'6', ""},       {'0', ""},       {0, ""},
  };
  for (const auto& [status, text] : cases) {
    BackupFileData file;
    file.setStatus(status);
    EXPECT_EQ(file.getStatusText(), text) << static_cast<int>(status);
  }
}

TEST(BackupFileDataTest, ErrorStatusSetsFlag) {
  BackupFileData file;
  EXPECT_FALSE(file.getErrorStatusFlg());
  file.setErrorStatus('9');
  EXPECT_EQ(file.getErrorStatus(), '9');
  EXPECT_TRUE(file.getErrorStatusFlg());
  // Setting the zero character clears the flag again, so the flag follows the current error status
  // rather than staying set.
  file.setErrorStatus(0);
  EXPECT_FALSE(file.getErrorStatusFlg());
}

TEST(BackupFileDataTest, FillFromFileDataCutsBasePath) {
  struct Case {
    const char* filePath;
    std::string basePath;
    const char* relative;
  };
  // The base and the slash after it are removed. If the path does not start with the base, or the
  // base is empty, the whole path is kept. A path equal to the base leaves an empty relative path.
  const Case cases[] = {
      {"/home/u/Docs/a/b.txt", "/home/u", "Docs/a/b.txt"},
      {"/home/u/Docs", "/home/u", "Docs"},
      {"/other/x.txt", "/home/u", "/other/x.txt"},  // base not in the path
      {"/home/u/x.txt", "", "/home/u/x.txt"},       // no base
      {"/home/u", "/home/u", ""},                   // nothing below the base
  };
  for (const Case& c : cases) {
    FileData source;
    source.setFilePath(c.filePath);
    BackupFileData entry;
    entry.set(source, c.basePath);
    EXPECT_EQ(entry.getFileRelativePath(), c.relative) << c.filePath;
    EXPECT_EQ(entry.getToRelativePath(), c.relative) << c.filePath;
  }
}

TEST(BackupFileDataTest, FillFromFileDataCopiesAndClears) {
  FileData source;
  source.setType('1');
  source.setFileId("ID");
  source.setFilePath("/base/dir");
  source.setFileName("dir");
  source.setFileSize(42);
  source.setAtime(100);
  source.setMtime(200);
  source.setHiddenFlg(true);

  BackupFileData entry;
  // The entry holds target, status and error values beforehand, to show that set resets them
  // rather than keeping them.
  entry.setTarget(true);
  entry.setStatus('1');
  entry.setErrorStatus('9');
  entry.set(source, "/base");
  EXPECT_EQ(entry.getFileId(), "ID");
  EXPECT_EQ(entry.getFilePath(), "/base/dir");
  EXPECT_EQ(entry.getFileName(), "dir");
  EXPECT_EQ(entry.getFileSize(), 42);
  // Type '1' makes the entry a folder, and type '2' (checked below) does not.
  EXPECT_TRUE(entry.getFolderFlg());
  EXPECT_EQ(entry.getAtime(), 100);
  EXPECT_EQ(entry.getMtime(), 200);
  EXPECT_TRUE(entry.getHiddenFlg());
  EXPECT_FALSE(entry.getTarget());
  EXPECT_EQ(entry.getStatus(), 0);
  EXPECT_EQ(entry.getErrorStatus(), 0);
  EXPECT_FALSE(entry.getErrorStatusFlg());

  source.setType('2');
  entry.set(source, "/base");
  EXPECT_FALSE(entry.getFolderFlg());
}

TEST(BackupFileListTest, ListPatternAndTotals) {
  BackupFileList list;
  EXPECT_EQ(list.addBackupFileData(nullptr), 1001);
  for (const char* name : {"a", "b", "c"}) {
    BackupFileData entry;
    entry.setFileName(name);
    ASSERT_EQ(list.addBackupFileData(entry), 0);
  }
  // Deleting index 0 shifts "b" and "c" down to indexes 0 and 1.
  ASSERT_EQ(list.deleteBackupFileData(0), 0);
  ASSERT_EQ(list.getBackupFileDataCount(), 2);
  EXPECT_EQ(list.getBackupFileData(0)->getFileName(), "b");
  EXPECT_EQ(list.getBackupFileData(1)->getFileName(), "c");
  // Index 2 equals the count, so it is out of range for both get and delete.
  EXPECT_EQ(list.getBackupFileData(2), nullptr);
  EXPECT_EQ(list.deleteBackupFileData(2), 1003);

  // set replaces a total and add adds to it: 1+1=2, 3+4=7 and 10+5=15.
  list.setFolderCount(1);
  list.addFolderCount(1);
  list.setFileCount(3);
  list.addFileCount(4);
  list.setFileSize(10);
  list.addFileSize(5);
  EXPECT_EQ(list.getFolderCount(), 2);
  EXPECT_EQ(list.getFileCount(), 7);
  EXPECT_EQ(list.getFileSize(), 15);
}

TEST(BackupFileListTest, FileSizeTextIsBounded) {
  BackupFileList list;
  EXPECT_EQ(list.getFileSizeText(), "");
  list.setFileSizeText("1023.9KB");
  EXPECT_EQ(list.getFileSizeText(), "1023.9KB");
  // A 14-character text keeps only its first ten characters, and null sets the text back to empty.
  list.setFileSizeText("12345678901234");
  EXPECT_EQ(list.getFileSizeText(), "1234567890");
  list.setFileSizeText(nullptr);
  EXPECT_EQ(list.getFileSizeText(), "");
}
