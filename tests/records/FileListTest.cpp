/*
 * Tests FileList. It stores copies of FileData in insertion order, refuses null with 1001, returns
 * nullptr for an index out of range, and on delete keeps the remaining order and answers a bad
 * index with 1003. Its folder count, file count and 64-bit size total can each be set or added to.
 */
#include "records/FileList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a record that has only a name, which is enough to tell entries apart.
FileData named(const std::string& name) {
  FileData file;
  file.setFileName(name);
  return file;
}

// Collects the names in index order, so a whole list can be compared at once.
std::vector<std::string> names(const FileList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getFileDataCount(); ++i)
    out.push_back(list.getFileData(i)->getFileName());
  return out;
}

}  // namespace

TEST(FileListTest, AddStoresCopiesInOrder) {
  FileList list;
  FileData file = named("a");
  ASSERT_EQ(list.addFileData(&file), 0);
  // The same object is renamed between the two adds, yet the list holds "a" then "b", so each add
  // stored a copy.
  file.setFileName("b");
  ASSERT_EQ(list.addFileData(file), 0);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b"}));
}

TEST(FileListTest, NullRecordIsRefusedAndListUnchanged) {
  FileList list;
  list.addFileData(named("a"));
  EXPECT_EQ(list.addFileData(nullptr), 1001);
  EXPECT_EQ(list.getFileDataCount(), 1);
}

TEST(FileListTest, IndexOutsideRangeGivesNull) {
  FileList list;
  EXPECT_EQ(list.getFileData(0), nullptr);
  list.addFileData(named("a"));
  // Negative, equal to the count, and far past the end all give nullptr.
  for (int index : {-1, 1, 100}) EXPECT_EQ(list.getFileData(index), nullptr) << index;
  EXPECT_NE(list.getFileData(0), nullptr);
}

TEST(FileListTest, DeleteKeepsOrder) {
  FileList list;
  for (const char* name : {"a", "b", "c", "d"}) list.addFileData(named(name));
  EXPECT_EQ(list.deleteFileData(1), 0);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "c", "d"}));
  // After the delete three entries remain, so index 3 is already out of range.
  EXPECT_EQ(list.deleteFileData(3), 1003);
  EXPECT_EQ(list.deleteFileData(-1), 1003);
  EXPECT_EQ(list.getFileDataCount(), 3);
}

TEST(FileListTest, Totals) {
  FileList list;
  EXPECT_EQ(list.getFolderCount(), 0);
  EXPECT_EQ(list.getFileCount(), 0);
  EXPECT_EQ(list.getFileSize(), 0);
  list.setFolderCount(2);
  list.addFolderCount(3);
  list.setFileCount(10);
  // Adding a negative number subtracts: 10-1=9. The size reaches 5e9+5e9=1e10, which does not fit
  // in 32 bits.
  list.addFileCount(-1);
  list.setFileSize(5000000000LL);
  list.addFileSize(5000000000LL);
  EXPECT_EQ(list.getFolderCount(), 5);
  EXPECT_EQ(list.getFileCount(), 9);
  EXPECT_EQ(list.getFileSize(), 10000000000LL);
}
