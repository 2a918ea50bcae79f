/*
 * Tests BackupFolderData. setFolderPath recomputes the folder name from the last path component,
 * and a new record is empty. makeClientAutobackupId returns a fresh 32-digit lowercase hex id on
 * every call without storing it, and set copies every field, the derived name included.
 */
#include "records/BackupFolderData.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "foundation/md5.h"

TEST(BackupFolderDataTest, FolderNameFollowsPath) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A trailing slash or the root gives an empty name, a path with no slash is its own name, and
  // null gives empty. Each case first sets "/previous/name", so an empty result proves the old
  // name was replaced.
  const Case cases[] = {
      {"/home/user/Documents", "Documents"},
      {"/home/user/写真", "写真"},
      {"/", ""},
      {"/home/user/", ""},
      {"relative", "relative"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    BackupFolderData folder;
    folder.setFolderPath("/previous/name");
    folder.setFolderPath(c.path);
    EXPECT_EQ(folder.getFolderName(), c.name) << (c.path ? c.path : "(null)");
  }
}

TEST(BackupFolderDataTest, NewRecordIsEmpty) {
  BackupFolderData folder;
  EXPECT_EQ(folder.getFolderPath(), "");
  EXPECT_EQ(folder.getFolderName(), "");
  EXPECT_EQ(folder.getAddDate(), "");
  EXPECT_EQ(folder.getClientAutobackupId(), "");
}

TEST(BackupFolderDataTest, ClientAutobackupIdIsNewOnEveryCall) {
  BackupFolderData folder;
  folder.setFolderPath("/home/user/Documents");
  folder.setAddDate("20240102030405");
  std::set<std::string> ids;
  // A thousand ids made within a second or two must all differ, so the same path, date and clock
  // second must not be enough to fix the id.
  for (int i = 0; i < 1000; ++i) {  // all within the same second or two
    std::string id;
    ASSERT_EQ(folder.makeClientAutobackupId(id), 0);
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  // The id goes only to the output argument, so the record's own field stays empty.
  EXPECT_EQ(folder.getClientAutobackupId(), "");  // not stored by itself
}

TEST(BackupFolderDataTest, SetCopiesAllFields) {
  BackupFolderData source;
  source.setFolderPath("/a/b");
  source.setAddDate("20240101000000");
  source.setClientAutobackupId("0123456789abcdef0123456789abcdef");
  BackupFolderData copy;
  copy.set(source);
  EXPECT_EQ(copy.getFolderPath(), "/a/b");
  EXPECT_EQ(copy.getFolderName(), "b");
  EXPECT_EQ(copy.getAddDate(), "20240101000000");
  EXPECT_EQ(copy.getClientAutobackupId(), "0123456789abcdef0123456789abcdef");
}
