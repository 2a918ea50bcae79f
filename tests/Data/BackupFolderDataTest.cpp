/*
 * Checks BackupFolderData: the folder name taken from the last component of the path, the empty
 * fields of a new record, the id made as an MD5 over the path, the add date and the current time,
 * and set() copying every field. Each test builds its own records and needs no setup.
 */
#include "Data/BackupFolderData.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Utils/md5.h"

TEST(BackupFolderDataTest, FolderNameFollowsPath) {
  struct Case {
    const char* path;
    const char* name;
  };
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
    // Setting a previous path first proves that each new path replaces the name, including the
    // cases where the new name is empty: "/", a trailing slash, "" and nullptr.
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

TEST(BackupFolderDataTest, ClientAutobackupIdIsMd5OfFolderDateAndTime) {
  BackupFolderData folder;
  folder.setFolderPath("/home/user/Documents");
  folder.setAddDate("20240102030405");
  // The time is read before and after the call, so the id matches whichever second it was made in,
  // even if the clock ticks over during the call.
  std::string before = std::to_string(static_cast<long>(std::time(nullptr)));
  std::string id;
  ASSERT_EQ(folder.makeClientAutobackupId(id), 0);
  std::string after = std::to_string(static_cast<long>(std::time(nullptr)));
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  std::string prefix = "ClientAutobackupId|/home/user/Documents|20240102030405|";
  EXPECT_TRUE(id == MD5String(prefix + before) || id == MD5String(prefix + after));
  // The id only comes back through the out parameter; the record's own id field is left empty.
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
