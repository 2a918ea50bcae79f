/*
 * Tests the text helpers in Common: size texts in steps of 1024, reading lowercase hex, rot13 on
 * letters and digits, NFC and NFD conversion, replacement that rescans and replacement in one
 * pass, splitting a name from a path, and date texts. Most helpers return 0, and return 1001 for
 * input they refuse; the refusing cases in these tests leave the output string unchanged, except
 * convToNfc, which copies invalid input through. Tests that reach a failure use the CommonLogged
 * fixture, which runs them inside a temporary working directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/Common.h"

namespace fs = std::filesystem;

namespace {

// Failures write the log into the working directory: keep it in a throwaway one.
class CommonLogged : public ::testing::Test {
 protected:
  // mkdtemp creates a uniquely named folder, and SetUp switches into it so that any log lands
  // there.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tessara-common-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    saved_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The working directory is restored before the folder is removed, so the process is not left
    // inside a deleted folder.
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_, saved_;
};

struct SizeCase {
  long long size;
  const char* text;
};

// A unit changes only when the next power of 1024 is reached: 1048575 is 1023.999 KB, which prints
// as 1024.0KB, not as MB.
TEST(CommonSizeText, StepsOf1024) {
  const SizeCase cases[] = {
      {0, "0B"},
      {1023, "1023B"},
      {1024, "1.0KB"},
      {1536, "1.5KB"},
      {1048575, "1024.0KB"},
      {1048576, "1.0MB"},
      {1073741823, "1024.0MB"},
      {1073741824, "1.0GB"},
      {5LL * 1073741824LL + 536870912LL, "5.5GB"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Common::getSizeText(out, c.size), 0) << c.size;
    EXPECT_EQ(out, c.text) << c.size;
  }
}

// A negative size returns 1001 and leaves out untouched.
TEST(CommonSizeText, NegativeWritesNothing) {
  std::string out = "unchanged";
  EXPECT_EQ(Common::getSizeText(out, -1), 1001);
  EXPECT_EQ(out, "unchanged");
}

// Reading stops at the first character that is not a lowercase hex digit: "1g" gives 1, and "FF"
// or "" give 0. Sixteen 'f's come back as -1.
TEST(CommonToDec, ReadsLeadingLowercaseHex) {
  const struct {
    const char* hex;
    long long value;
  } cases[] = {
      {"0000012c", 300},
      {"ff", 255},
      {"1g", 1},
      {"", 0},
      {"FF", 0},  // upper case is not a digit here
      {"7fffffffffffffff", 0x7fffffffffffffffLL},
      {"ffffffffffffffff", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Common::toDec(c.hex), c.value) << c.hex;
}

// Letters rotate by 13 and keep their case, while digits rotate by 5 ("2024" becomes "7579"). All
// other bytes, including those of multibyte UTF-8, are left as they are, so applying it twice
// gives back the input.
TEST(CommonRot13, LettersDigitsAndOtherBytes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"abc", "nop"},
      {"XYZ", "KLM"},
      {"2024", "7579"},
      {"a-b_c!", "n-o_p!"},
      {"\xe3\x81\x8c", "\xe3\x81\x8c"},  // multibyte bytes stay
      {"p\xc3\xa9"
       "1",
       "c\xc3\xa9"
       "6"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    Common::rot13(text);
    EXPECT_EQ(text, c.out) << c.in;
    Common::rot13(text);
    EXPECT_EQ(text, c.in) << "rot13 is its own inverse";
  }
}

// Each text is converted both ways and back. Converting text that is already NFC to NFC leaves it
// unchanged, and the empty string also succeeds.
TEST(CommonNormalize, ComposedAndDecomposed) {
  const struct {
    std::string nfc;
    std::string nfd;
  } cases[] = {
      {"\xe3\x81\x8c", "\xe3\x81\x8b\xe3\x82\x99"},  // が = か + voiced mark
      {"\xc3\xa9", "e\xcc\x81"},                     // é
      {"plain.txt", "plain.txt"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Common::convToNfd(out, c.nfc), 0);
    EXPECT_EQ(out, c.nfd);
    EXPECT_EQ(Common::convToNfc(out, c.nfd), 0);
    EXPECT_EQ(out, c.nfc);
    EXPECT_EQ(Common::convToNfc(out, c.nfc), 0) << "NFC is stable";
    EXPECT_EQ(out, c.nfc);
  }
}

// Invalid UTF-8 returns 1001, but the input is still copied to out unchanged.
TEST_F(CommonLogged, InvalidUtf8IsCopiedWithCode) {
  const std::string bad =
      "a\xff"
      "b";
  std::string out;
  EXPECT_EQ(Common::convToNfc(out, bad), 1001);
  EXPECT_EQ(out, bad);
}

// Both conversions return UTF-8. The first returns its input unchanged, and the second composes it
// to NFC and reads only the given number of bytes ("abcdef" with 3 gives "abc").
TEST(CommonEncoding, CopiesAndNormalizes) {
  int status = -1;
  EXPECT_EQ(Common::mallocUtf8ToSjis(status, "a\xe3\x81\x8c"), "a\xe3\x81\x8c");
  EXPECT_EQ(status, 0);
  status = -1;
  const std::string nfd = "\xe3\x81\x8b\xe3\x82\x99x";
  EXPECT_EQ(Common::mallocSjisToUtf8(status, nfd, nfd.size()), "\xe3\x81\x8cx");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Common::mallocSjisToUtf8(status, "abcdef", 3), "abc");
}

struct ReplaceCase {
  std::string text, from, to, rescanned, onePass;
};

// strrep and wcsrep rescan after each replacement, so "aab" becomes "ab" and then "b". strReplace
// makes one pass and returns a reference to the same string. An empty from changes nothing. When
// to contains from, the inserted text is not matched again.
TEST(CommonReplace, RescanAndOnePass) {
  const ReplaceCase cases[] = {
      {"a/b/c", "/", "\\", "a\\b\\c", "a\\b\\c"},
      {"aab", "ab", "b", "b", "ab"},  // a replacement forms a new occurrence
      {"xxx", "xx", "x", "x", "xx"},
      {"none", "zz", "y", "none", "none"},
      {"abc", "", "y", "abc", "abc"},
      {"aXa", "a", "aa", "aaXaa", "aaXaa"},  // to contains from: once per occurrence
      {"\xe3\x81\x8c/\xe3\x81\x8c", "\xe3\x81\x8c", "ga", "ga/ga", "ga/ga"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    Common::strrep(text, c.from, c.to);
    EXPECT_EQ(text, c.rescanned) << c.text;
    text = c.text;
    Common::wcsrep(text, c.from, c.to);
    EXPECT_EQ(text, c.rescanned) << c.text;
    text = c.text;
    EXPECT_EQ(&Common::strReplace(text, c.from, c.to), &text);
    EXPECT_EQ(text, c.onePass) << c.text;
  }
}

// The split is at the last separator. A separator only at the start gives an empty directory, one
// at the end gives an empty name, and a separator of several characters works too.
TEST(CommonNames, NameFromPath) {
  const struct {
    std::string path, separator, directory, name;
  } cases[] = {
      {"/a/b/c.txt", "/", "/a/b", "c.txt"},
      {"/c.txt", "/", "", "c.txt"},
      {"/a/b/", "/", "/a/b", ""},
      {"/\xe3\x83\x95\xe3\x82\xa9/\xe3\x81\x8c.txt", "/", "/\xe3\x83\x95\xe3\x82\xa9",
       "\xe3\x81\x8c.txt"},
      {"a::b::c", "::", "a::b", "c"},
  };
  for (const auto& c : cases) {
    std::string directory = "?", name = "?";
    EXPECT_EQ(Common::getNameFromPath(&directory, name, c.path, c.separator), 0);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(directory, c.directory) << c.path;
  }
}

// With no separator in the path, both outputs are left alone and 0 is returned. A null directory
// pointer is allowed, and an empty separator returns 1001.
TEST_F(CommonLogged, NoSeparatorLeavesOutputsAlone) {
  std::string directory = "dir", name = "name";
  EXPECT_EQ(Common::getNameFromPath(&directory, name, "plain", "/"), 0);
  EXPECT_EQ(name, "name");
  EXPECT_EQ(directory, "dir");
  EXPECT_EQ(Common::getNameFromPath(nullptr, name, "/x/y", "/"), 0);
  EXPECT_EQ(name, "y");
  EXPECT_EQ(Common::getNameFromPath(nullptr, name, "/x/y", ""), 1001);
}

// The input needs at least 14 digits. Shorter input returns 1001 and leaves out as it was.
TEST_F(CommonLogged, DateTexts) {
  std::string out;
  EXPECT_EQ(Common::convDatetimeToDatetimestr(out, "20240102030405"), 0);
  EXPECT_EQ(out, "2024/01/02 03:04:05");
  EXPECT_EQ(Common::convDatetimeToDatestr(out, "20240102030405"), 0);
  EXPECT_EQ(out, "2024/01/02");
  out = "kept";
  EXPECT_EQ(Common::convDatetimeToDatetimestr(out, "2024010203"), 1001);
  EXPECT_EQ(Common::convDatetimeToDatestr(out, "2024"), 1001);
  EXPECT_EQ(out, "kept");
}

// getNowDate returns 14 digits, in the form the converter accepts, giving a 19-character text.
TEST(CommonDates, NowIsFourteenDigits) {
  const std::string now = Common::getNowDate();
  ASSERT_EQ(now.size(), 14u);
  for (char c : now) EXPECT_TRUE(c >= '0' && c <= '9') << now;
  EXPECT_GE(now.substr(0, 4), "2024");
  std::string text;
  EXPECT_EQ(Common::convDatetimeToDatetimestr(text, now), 0);
  EXPECT_EQ(text.size(), 19u);
}

}  // namespace
