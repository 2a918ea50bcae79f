/*
 * Tests the DateText converters, which take a 14-character timestamp, a two-character mode and a
 * text to append. The first mode digit picks the style, 1 for slashes and colons and 2 for
 * Japanese unit characters; the second digit picks the precision, 1 ending at seconds and 2 at
 * minutes. The date-only converter gives text only for modes ending in 1. An unknown mode, or
 * input shorter than 14 characters, gives an empty string. Longer input is read only up to its
 * 14th character.
 */
#include <gtest/gtest.h>

#include "foundation/DateText.h"

namespace {

TEST(DateTextTest, EveryModeCutsByPositionAndAppendsTheText) {
  struct Case {
    const char* mode;
    const char* add;
    const char* datetime;
    const char* date;
  } cases[] = {
      {"11", "", "2027/03/04 05:06:07", "2027/03/04"},
      {"12", "", "2027/03/04 05:06", ""},
      {"21", "", "2027年03月04日 05時06分07秒", "2027年03月04日"},
      {"22", " 時点", "2027年03月04日 05時06分 時点", ""},
      {"13", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateText::convDatetimeToDatetimestr("20270304050607", c.mode, c.add), c.datetime)
        << c.mode;
    // The appended text follows the date only when the date itself is not empty, so mode "22"
    // gives nothing at all.
    EXPECT_EQ(DateText::convDatetimeToDatestr("20270304050607", c.mode, c.add),
              std::string(c.date) + (*c.date ? c.add : ""))
        << c.mode;
  }
}

TEST(DateTextTest, NoTextForAShortOrMissingInput) {
  // 13 characters, one short, give an empty string.
  EXPECT_EQ(DateText::convDatetimeToDatetimestr("2027030405060", "11"), "");
  EXPECT_EQ(DateText::convDatetimeToDatetimestr("", "21", "x"), "");
  EXPECT_EQ(DateText::convDatetimeToDatestr("", "11"), "");
  // Longer input: only the first 14 characters count.
  EXPECT_EQ(DateText::convDatetimeToDatetimestr("20270304050607999", "12"), "2027/03/04 05:06");
}

}  // namespace
