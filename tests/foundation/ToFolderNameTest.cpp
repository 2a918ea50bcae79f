/*
 * Checks ToFolderName::check, which returns 0 for an accepted name and otherwise 8001 for blank,
 * 8013 for over 255 characters, 8012 for a leading dot or 8011 for a forbidden character. Also
 * checks isBlank, which counts the escaped three-byte sequence as blank alongside space and tab.
 */
#include "foundation/ToFolderName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds n copies of unit; with "あ" each copy adds three bytes, which shows that the limit counts
// characters.
std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(ToFolderName, CheckTable) {
  struct Case {
    std::string name;
    int code;
  } cases[] = {
      {"MyPC", 0},
      {"", 8001},
      {"   ", 8001},
      {"\t\xE3\x80\x80 ", 8001},
      {repeat("a", 255), 0},
      {repeat("a", 256), 8013},
      {repeat("あ", 255), 0},  // characters, not bytes
      {repeat("あ", 256), 8013},
      {".hidden", 8012},
      {" .x", 0},  // only a leading "." of the name as typed
      {"a:b", 8011},
      {"a\"b", 8011},
      {"a|b", 8011},
      {"a\\b", 8011},
      {"日本語 フォルダ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToFolderName::check(c.name), c.code) << c.name;
  // Each of the eleven forbidden characters alone after "x" must give 8011.
  for (char bad : std::string("\\/:,;*?\"<>|"))
    EXPECT_EQ(ToFolderName::check(std::string("x") + bad), 8011) << bad;
}

TEST(ToFolderName, Blank) {
  EXPECT_TRUE(ToFolderName::isBlank("\xE3\x80\x80 \t"));
  EXPECT_FALSE(ToFolderName::isBlank(" a "));
}

}  // namespace
