/*
 * Tests ErrorInfo, an error record with number fields, optional text fields and a writer for the
 * log line. New records start at zero with their text fields unset. The file path and parent id
 * tell "never set" apart from "set to empty". setErrorInfo fills the code, source file, function,
 * line and login id at once. writeErrorLog appends one tab-separated line to ORB.log in the
 * working directory, stamped with the time from the process-wide Clock, and which fields it writes
 * depends on which are set.
 */
#include "foundation/ErrorInfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/Clock.h"

namespace {

namespace fs = std::filesystem;

TEST(ErrorInfoTest, NewRecordIsEmpty) {
  ErrorInfo info;
  EXPECT_EQ(info.getErrorCode(), 0);
  EXPECT_EQ(info.getLine(), 0);
  EXPECT_EQ(info.getFileSize(), 0);
  EXPECT_EQ(info.getServerStatusCode(), 0);
  EXPECT_EQ(info.getServerErrorCode(), 0);
  EXPECT_FALSE(info.getFile());
  EXPECT_FALSE(info.getFunc());
  EXPECT_FALSE(info.getLoginId());
  EXPECT_FALSE(info.getFilePath());
  EXPECT_FALSE(info.getParentId());
}

// Setting an empty or null value on an unset field keeps it unset, but the same call on a field
// that was set makes it an empty string.
TEST(ErrorInfoTest, EmptyValuesKeepNullFieldsNullAndEmptySetFields) {
  ErrorInfo info;
  info.setFilePath("");
  info.setParentId(static_cast<const char*>(nullptr));
  EXPECT_FALSE(info.getFilePath());
  EXPECT_FALSE(info.getParentId());

  info.setFilePath("/a/b");
  info.setParentId(std::string("p1"));
  info.setFilePath("");
  info.setParentId(static_cast<const char*>(nullptr));
  ASSERT_TRUE(info.getFilePath());
  EXPECT_EQ(*info.getFilePath(), "");
  ASSERT_TRUE(info.getParentId());
  EXPECT_EQ(*info.getParentId(), "");

  // A longer value and then a shorter one each replace the whole text.
  info.setFilePath("/a/much/longer/path");
  EXPECT_EQ(*info.getFilePath(), "/a/much/longer/path");
  info.setFilePath("/s");
  EXPECT_EQ(*info.getFilePath(), "/s");
}

// File size and the two server codes are set one by one, and the file size may be negative.
TEST(ErrorInfoTest, SetErrorInfoSetsFiveFields) {
  ErrorInfo info;
  info.setErrorInfo(1101, "Utils/Common", "readFile", 77, "user1");
  info.setFileSize(-1);
  info.setServerStatusCode(503);
  info.setServerErrorCode(12);
  EXPECT_EQ(info.getErrorCode(), 1101);
  EXPECT_EQ(info.getFile(), "Utils/Common");
  EXPECT_EQ(info.getFunc(), "readFile");
  EXPECT_EQ(info.getLine(), 77);
  EXPECT_EQ(info.getLoginId(), "user1");
  EXPECT_EQ(info.getFileSize(), -1);
  EXPECT_EQ(info.getServerStatusCode(), 503);
  EXPECT_EQ(info.getServerErrorCode(), 12);

  // Null pointers are stored as empty strings.
  info.setErrorInfo(1001, nullptr, "", 1, nullptr);
  EXPECT_EQ(info.getFile(), "");
  EXPECT_EQ(info.getFunc(), "");
  EXPECT_EQ(info.getLoginId(), "");
}

class ErrorInfoLogTest : public ::testing::Test {
 protected:
  // The std::tm fields count years from 1900 and months from zero. mktime reads them as local
  // time, with tm_isdst -1 letting it decide daylight saving, so the stamp in the log matches in
  // any time zone. Clock::setProcess makes every Clock reading return this fixed time until
  // TearDown clears it.
  void SetUp() override {
    previous_ = fs::current_path();
    char pattern[] = "/tmp/tessara-errorinfo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 5;
    tm.tm_isdst = -1;
    clock_.set(std::mktime(&tm));
    Clock::setProcess(&clock_);
  }
  void TearDown() override {
    Clock::setProcess(nullptr);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  std::string logged() {
    if (!fs::exists(dir_ / "ORB.log")) return "<none>";
    std::ifstream in(dir_ / "ORB.log", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    fs::remove(dir_ / "ORB.log");
    return out.str();
  }

  fs::path previous_;
  fs::path dir_;
  FixedClock clock_;
};

// Without a file path no line is written at all. File size always follows the path, and the parent
// id follows when set. The server codes are written only with a parent id and a nonzero status:
// the "status 0" case has error code 9, but it is not written.
TEST_F(ErrorInfoLogTest, LineDependsOnWhichFieldsAreSet) {
  const std::string head =
      "[2024/01/02 03:04:05]\tupload\t42\tファイルの読み込みに失敗しました。(MEPCZ203)"
      "\tloginId:u1";
  struct Case {
    const char* name;
    std::function<void(ErrorInfo&)> fill;
    std::string expected;
  };
  const Case cases[] = {
      {"no file path", [](ErrorInfo&) {}, "<none>"},
      {"no file path, codes set",
       [](ErrorInfo& e) {
         e.setParentId("p");
         e.setServerStatusCode(500);
         e.setServerErrorCode(9);
       },
       "<none>"},
      {"path only",
       [](ErrorInfo& e) {
         e.setFilePath("/h/a.txt");
         e.setFileSize(2048);
       },
       head + "\tfilePath:/h/a.txt\tfileSize:2048\n"},
      {"codes without parent are not logged",
       [](ErrorInfo& e) {
         e.setFilePath("/h/a.txt");
         e.setServerStatusCode(500);
         e.setServerErrorCode(9);
       },
       head + "\tfilePath:/h/a.txt\tfileSize:0\n"},
      {"parent, status 0",
       [](ErrorInfo& e) {
         e.setFilePath("/h/a.txt");
         e.setParentId("p7");
         e.setServerErrorCode(9);
       },
       head + "\tfilePath:/h/a.txt\tfileSize:0\tparentId:p7\n"},
      {"parent and both codes",
       [](ErrorInfo& e) {
         e.setFilePath("/h/a.txt");
         e.setFileSize(5);
         e.setParentId("p7");
         e.setServerStatusCode(500);
         e.setServerErrorCode(-2);
       },
       head + "\tfilePath:/h/a.txt\tfileSize:5\tparentId:p7\tstatusCode:500\terrorCode:-2\n"},
  };
  for (const auto& c : cases) {
    ErrorInfo info;
    // The same code, function, line and login id produce the shared head of every expected line.
    info.setErrorInfo(1102, "Utils/Api", "upload", 42, "u1");
    c.fill(info);
    info.writeErrorLog();
    EXPECT_EQ(logged(), c.expected) << c.name;
  }
}

}  // namespace
