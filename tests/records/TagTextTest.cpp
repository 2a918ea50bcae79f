/*
 * Checks TagText, which works on comma-separated tag text. split drops blank parts but keeps the
 * spaces around the others. check limits each tag to 16 characters after trimming and allows at
 * most ten tags. toTagList fills a TagList, merge rebuilds tag text from ticked tags, and contains
 * tests for a whole tag.
 */
#include "records/TagText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/TagData.h"
#include "records/TagList.h"

namespace {

using Tags = std::vector<std::string>;

TEST(TagTextTest, SplitKeepsNonBlankPartsAsEntered) {
  const struct {
    std::string text;
    Tags tags;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {" a ,  , b", {" a ", " b"}},          // blank middle part is no tag
      {"a,\t,\xE3\x80\x80,b,", {"a", "b"}},  // tab and ideographic space are blanks
      {",,x,,", {"x"}},
      {"写真, 旅行 ", {"写真", " 旅行 "}},
  };
  for (const auto& c : cases) EXPECT_EQ(TagText::split(c.text), c.tags) << c.text;
}

// Length is counted in characters, not bytes. Sixteen full-width digits take 48 bytes and still
// pass, seventeen give 8018, and eleven tags give 8019.
TEST(TagTextTest, CheckCountsCharactersAfterTrimmingAndAtMostTenTags) {
  const struct {
    Tags tags;
    int code;
  } cases[] = {
      {{}, 0},
      {{std::string(16, 'x')}, 0},
      {{"  " + std::string(16, 'x') + "  "}, 0},  // blanks around do not count
      {{std::string(17, 'x')}, 8018},
      {{"１２３４５６７８９０１２３４５６"}, 0},  // 16 characters, 48 bytes
      {{"１２３４５６７８９０１２３４５６７"}, 8018},
      {Tags(10, "t"), 0},
      {Tags(11, "t"), 8019},
  };
  for (const auto& c : cases) EXPECT_EQ(TagText::check(c.tags), c.code) << c.tags.size();
  // The blank part is not a tag, so eleven parts with one blank count as ten tags.
  EXPECT_EQ(TagText::check("a,,b,c,d,e,f,g,h,i,j"), 0);  // ten tags and one blank part
  EXPECT_EQ(TagText::check("a,b,c,d,e,f,g,h,i,j,k"), 8019);
}

TEST(TagTextTest, TagListHoldsUntrimmedNamesWithoutUseTime) {
  TagList list;
  // Names keep their surrounding spaces, the blank middle part is dropped, and no use time is set.
  ASSERT_EQ(TagText::toTagList(list, " a ,  ,b"), 0);
  ASSERT_EQ(list.getTagDataCount(), 2);
  EXPECT_EQ(list.getTagData(0)->getTagName(), " a ");
  EXPECT_EQ(list.getTagData(1)->getTagName(), "b");
  EXPECT_EQ(list.getTagData(0)->getUseTime(), "");
}

TEST(TagTextTest, MergePutsTickedTagsInServiceOrderThenUnknownCurrentTags) {
  const Tags service = {"new", "old", "mid"};
  // The ticked tags "new" and "mid" come first in service order. Current tags the service does not
  // know ("own" and " x ") follow unchanged, and "mid" is not repeated.
  EXPECT_EQ(TagText::merge({"new", "mid"}, service, "mid,own, x "), "new,mid,own, x ");
  EXPECT_EQ(TagText::merge({}, service, "old"), "");  // unticking a known tag removes it
  EXPECT_EQ(TagText::merge({"old"}, service, ""), "old");
  EXPECT_TRUE(TagText::contains("a, b ,c", "b"));
  // Matching is on whole trimmed tags: "b" is found in " b " but not in "bc".
  EXPECT_FALSE(TagText::contains("a,bc", "b"));
}

}  // namespace
