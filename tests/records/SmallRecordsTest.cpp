/*
 * Checks three small record types. ClientData reads unset or null texts as empty strings and
 * copies its fields with set. TagList and RestorePointList both add by pointer or value, get by
 * index with nullptr out of range, and shift later items down on delete.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ErrorInfo.h"
#include "records/ClientData.h"
#include "records/RestorePointList.h"
#include "records/TagList.h"

TEST(ClientDataTest, FieldsAndSet) {
  ClientData data;
  EXPECT_EQ(data.getAppVersion(), "");
  EXPECT_EQ(data.getOSVersion(), "");
  EXPECT_EQ(data.getResolutionWidth(), 0u);
  data.setAppVersion("1.0.0");
  data.setOSVersion("12");
  data.setResolutionWidth(1920);
  data.setResolutionHeight(1080);
  ClientData copy;
  copy.set(data);
  // Nulling the original after set leaves the copy at "1.0.0" and reads the original back as "".
  data.setAppVersion(nullptr);
  EXPECT_EQ(data.getAppVersion(), "");
  EXPECT_EQ(copy.getAppVersion(), "1.0.0");
  EXPECT_EQ(copy.getOSVersion(), "12");
  EXPECT_EQ(copy.getResolutionWidth(), 1920u);
  EXPECT_EQ(copy.getResolutionHeight(), 1080u);
}

TEST(TagListTest, ListPattern) {
  TagList list;
  TagData tag;
  tag.setTagName("a");
  // The pointer overload and the value overload of addTagData both add; the record is renamed
  // between calls, and the list still holds a, b, c.
  ASSERT_EQ(list.addTagData(&tag), 0);
  tag.setTagName("b");
  ASSERT_EQ(list.addTagData(tag), 0);
  tag.setTagName("c");
  ASSERT_EQ(list.addTagData(tag), 0);
  ASSERT_EQ(list.getTagDataCount(), 3);
  EXPECT_EQ(list.getTagData(0)->getTagName(), "a");
  EXPECT_EQ(list.getTagData(-1), nullptr);
  EXPECT_EQ(list.getTagData(3), nullptr);
  // Deleting index 0 moves b and c down to indexes 0 and 1.
  ASSERT_EQ(list.deleteTagData(0), 0);
  EXPECT_EQ(list.getTagData(0)->getTagName(), "b");
  EXPECT_EQ(list.getTagData(1)->getTagName(), "c");
}

TEST(TagListTest, NullTagGives1001AndLeavesErrorInfoAlone) {
  TagList list;
  ErrorInfo info;
  // The null tag is refused with 1001, no error code is written into info, and the list stays
  // empty.
  EXPECT_EQ(list.addTagData(nullptr, &info), 1001);
  EXPECT_EQ(info.getErrorCode(), 0);
  EXPECT_EQ(list.getTagDataCount(), 0);
}

TEST(RestorePointListTest, ListPattern) {
  RestorePointList list;
  // A null point is refused while the list is still empty.
  EXPECT_EQ(list.addRestorePointData(nullptr), 1001);
  for (const char* date : {"20240101", "20240102", "20240103"}) {
    RestorePointData point;
    point.setTargetDate(date);
    ASSERT_EQ(list.addRestorePointData(point), 0);
  }
  ASSERT_EQ(list.getRestorePointDataCount(), 3);
  EXPECT_EQ(list.getRestorePointData(2)->getTargetDate(), "20240103");
  EXPECT_EQ(list.getRestorePointData(3), nullptr);
  // Deleting the middle point moves "20240103" from index 2 to index 1.
  EXPECT_EQ(list.deleteRestorePointData(1), 0);
  EXPECT_EQ(list.getRestorePointData(1)->getTargetDate(), "20240103");
}
