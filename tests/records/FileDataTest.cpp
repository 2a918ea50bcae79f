/*
 * Tests FileData, a record of one file's fields plus a list of TagData. Helpers build tags and a
 * file with every field set to a value different from its default. The tests check blank defaults,
 * the text setters with empty, null and std::string input, and that set copies every field and
 * copies the tags deeply. They also check that set never duplicates tags, that tag indexes are
 * bounds-checked, that a null tag is refused with 1001, and that addTagData keeps its own copy.
 */
#include "records/FileData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TagData makeTag(const char* name, const char* useTime) {
  TagData tag;
  tag.setTagName(name);
  tag.setUseTime(useTime);
  return tag;
}

// Every field gets a distinct non-default value, so a field that set fails to copy shows up. The
// size 1234567890123 does not fit in 32 bits.
FileData makeFile() {
  FileData file;
  file.setType('2');
  file.setFileId("F1");
  file.setFilePath("/a/b.txt");
  file.setFileType('3');
  file.setFolderFlg('2');
  file.setFileName("b.txt");
  file.setSaveTime("20240101120000");
  file.setModifiedTime("20231231235959");
  file.setFileSize(1234567890123LL);
  file.setExtension("txt");
  file.setThumbUrl("https://t");
  file.setPreviewUrl("https://p");
  file.setShareStatus('1');
  file.setAtime(1700000000);
  file.setMtime(1700000001);
  file.setHiddenFlg(true);
  file.addTagData(makeTag("work", "20240101000000"));
  file.addTagData(makeTag("home", "20240102000000"));
  return file;
}

}  // namespace

TEST(FileDataTest, NewRecordIsBlank) {
  FileData file;
  EXPECT_EQ(file.getType(), 0);
  EXPECT_EQ(file.getFileId(), "");
  EXPECT_EQ(file.getFileSize(), 0);
  EXPECT_FALSE(file.getHiddenFlg());
  EXPECT_EQ(file.getTagDataCount(), 0);
  EXPECT_EQ(file.getTagData(0), nullptr);
}

TEST(FileDataTest, TextSetters) {
  FileData file;
  file.setFileName("name");
  // Both the empty string and null replace the earlier value with an empty name.
  file.setFileName("");
  EXPECT_EQ(file.getFileName(), "");
  file.setFileName("longer name");
  file.setFileName(nullptr);
  EXPECT_EQ(file.getFileName(), "");
  file.setFileName(std::string("from string"));
  EXPECT_EQ(file.getFileName(), "from string");
}

TEST(FileDataTest, SetCopiesEveryFieldAndTags) {
  FileData source = makeFile();
  FileData copy;
  copy.set(source);
  EXPECT_EQ(copy.getType(), '2');
  EXPECT_EQ(copy.getFileId(), "F1");
  EXPECT_EQ(copy.getFilePath(), "/a/b.txt");
  EXPECT_EQ(copy.getFileType(), '3');
  EXPECT_EQ(copy.getFolderFlg(), '2');
  EXPECT_EQ(copy.getFileName(), "b.txt");
  EXPECT_EQ(copy.getSaveTime(), "20240101120000");
  EXPECT_EQ(copy.getModifiedTime(), "20231231235959");
  EXPECT_EQ(copy.getFileSize(), 1234567890123LL);
  EXPECT_EQ(copy.getExtension(), "txt");
  EXPECT_EQ(copy.getThumbUrl(), "https://t");
  EXPECT_EQ(copy.getPreviewUrl(), "https://p");
  EXPECT_EQ(copy.getShareStatus(), '1');
  EXPECT_EQ(copy.getAtime(), 1700000000);
  EXPECT_EQ(copy.getMtime(), 1700000001);
  EXPECT_TRUE(copy.getHiddenFlg());
  ASSERT_EQ(copy.getTagDataCount(), 2);
  EXPECT_EQ(copy.getTagData(0)->getTagName(), "work");
  EXPECT_EQ(copy.getTagData(1)->getUseTime(), "20240102000000");

  // The copy owns its own tags.
  source.getTagData(0)->setTagName("changed");
  EXPECT_EQ(copy.getTagData(0)->getTagName(), "work");
}

TEST(FileDataTest, SetOverRecordWithTagsDoesNotDuplicate) {
  FileData source = makeFile();
  FileData target = makeFile();
  // The target already holds two tags and still holds two afterwards, so set replaces the tag list
  // rather than adding to it, even when a record is set from itself.
  target.set(source);
  EXPECT_EQ(target.getTagDataCount(), 2);
  target.set(target);
  EXPECT_EQ(target.getTagDataCount(), 2);
}

TEST(FileDataTest, TagIndexOutOfRangeAndNullTag) {
  FileData file = makeFile();
  // Both -1 and the count (2) are out of range. A refused null tag leaves the count at 2.
  EXPECT_EQ(file.getTagData(-1), nullptr);
  EXPECT_EQ(file.getTagData(2), nullptr);
  EXPECT_EQ(file.addTagData(nullptr), 1001);
  EXPECT_EQ(file.getTagDataCount(), 2);
}

TEST(FileDataTest, AddTagStoresCopy) {
  FileData file;
  TagData tag = makeTag("a", "t");
  ASSERT_EQ(file.addTagData(&tag), 0);
  // Renaming the local tag after adding it does not change the stored one.
  tag.setTagName("b");
  EXPECT_EQ(file.getTagData(0)->getTagName(), "a");
}
