/*
 * Checks Log and Log2, which append lines to ORB.log in the working directory and return 0 or an
 * error code. The fixture makes a temporary directory, enters it and installs a FixedClock through
 * Clock::setProcess, so every line starts with the same timestamp; TearDown undoes these steps in
 * reverse. Log writes space-separated lines of function, line number, message and an optional
 * extra. Log2 writes tab-separated lines with a login id and key:value pairs, leaving out empty
 * items. The last test writes from eight threads at once and checks that no line is split, merged
 * or lost.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Error.h"
#include "platform/Clock.h"

namespace {

namespace fs = std::filesystem;

// Converts a local wall-clock time to time_t. With tm_isdst at -1, mktime settles daylight saving
// itself, so formatting the result as local time gives the same fields back. For 2024-01-02 the
// fields become tm_year 124 and tm_mon 0.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Runs each test in a fresh working directory with the clock fixed at 2024/01/02 03:04:05.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/tessara-logtest-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The log file name is relative, so entering the new directory gives each test its own empty
    // ORB.log.
    fs::current_path(dir_);
    clock_.set(localTime(2024, 1, 2, 3, 4, 5));
    // Only a pointer is installed, so TearDown must clear it before clock_ is destroyed with the
    // fixture.
    Clock::setProcess(&clock_);
  }
  void TearDown() override {
    Clock::setProcess(nullptr);
    // Leave the directory before removing it.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  std::string logText() const {
    // A missing file yields an empty string.
    std::ifstream in(dir_ / "ORB.log", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool logExists() const { return fs::exists(dir_ / "ORB.log"); }

  fs::path previous_;
  fs::path dir_;
  FixedClock clock_;
};

TEST_F(LogTest, ErrorLineIsExact) {
  // The file argument does not appear in the line; only the function name and line number do.
  EXPECT_EQ(Log::writeErrorLog(__FILE__, "load", 524, Error::getErrorMessage(1101)), 0);
  EXPECT_EQ(logText(),
            "[2024/01/02 03:04:05] load:524 ファイルのオープンに失敗しました。(MEPCZ202)\n");
}

TEST_F(LogTest, ExtraTextFormsAndAppending) {
  // A text extra that is empty or null adds nothing, not even a space. Integer extras print in
  // decimal, the full range of long long included, and two integers are separated by one space.
  EXPECT_EQ(Log::writeErrorLog("f.cpp", "save", 10, "msg", "extra text"), 0);
  EXPECT_EQ(Log::writeErrorLog("f.cpp", "save", 11, "msg", ""), 0);
  EXPECT_EQ(Log::writeErrorLog("f.cpp", "save", 12, "msg", static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(Log::writeErrorLog("f.cpp", "save", 13, "msg", -42LL), 0);
  EXPECT_EQ(Log::writeErrorLog("f.cpp", "save", 14, "msg", 9223372036854775807LL, -1LL), 0);
  // An empty message still leaves the space after the line number, as the expected ":15 \n" shows;
  // a function name holding spaces and colons is written as given.
  EXPECT_EQ(Log::writeNormalLog("f.cpp", "-[ORBAppDelegate application:openFiles:]", 15, ""), 0);
  // writeLog with kNormal writes the same format into the same file as the error calls.
  EXPECT_EQ(Log::writeLog(Log::kNormal, "f.cpp", "run", 16, "m", "x"), 0);
  EXPECT_EQ(logText(),
            "[2024/01/02 03:04:05] save:10 msg extra text\n"
            "[2024/01/02 03:04:05] save:11 msg\n"
            "[2024/01/02 03:04:05] save:12 msg\n"
            "[2024/01/02 03:04:05] save:13 msg -42\n"
            "[2024/01/02 03:04:05] save:14 msg 9223372036854775807 -1\n"
            "[2024/01/02 03:04:05] -[ORBAppDelegate application:openFiles:]:15 \n"
            "[2024/01/02 03:04:05] run:16 m x\n");
}

// Each overload rejects a zero or negative line number, or a null file, function or message, with
// 1001.
TEST_F(LogTest, BadArgumentsWriteNothing) {
  struct Case {
    const char* file;
    const char* function;
    int line;
    const char* message;
  };
  const Case cases[] = {{"f", "g", 0, "m"},
                        {"f", "g", -5, "m"},
                        {nullptr, "g", 1, "m"},
                        {"f", nullptr, 1, "m"},
                        {"f", "g", 1, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(Log::writeErrorLog(c.file, c.function, c.line, c.message), 1001);
    EXPECT_EQ(Log::writeErrorLog(c.file, c.function, c.line, c.message, "x"), 1001);
    EXPECT_EQ(Log2::writeErrorLog(c.file, c.function, c.line, c.message, "id", "k", "v"), 1001);
  }
  // No ORB.log exists at all, so these checks happen before the file is opened.
  EXPECT_FALSE(logExists());
}

TEST_F(LogTest, OtherTypesHaveNoFile) {
  // Types other than the known ones have no file: writeLog gives 1101 and creates nothing.
  EXPECT_EQ(Log::writeLog(3, "f", "g", 1, "m", nullptr), 1101);
  EXPECT_EQ(Log::writeLog(0, "f", "g", 1, "m", nullptr), 1101);
  EXPECT_FALSE(logExists());

  std::string name = "untouched";
  // getFilename still returns 0 for an unknown type but leaves the name as it was.
  EXPECT_EQ(Log::getFilename(name, 3), 0);
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(Log::getFilename(name, Log::kError), 0);
  EXPECT_EQ(name, "ORB.log");
}

// Entered through the link, the path must name the resolved directory, and both types and both
// classes name the same file.
TEST_F(LogTest, PathIsTheRealWorkingDirectory) {
  // Enter through a symbolic link: the log still names the real directory.
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  fs::current_path(dir_ / "link");
  // realpath writes up to PATH_MAX bytes into the caller's buffer.
  char real[PATH_MAX];
  ASSERT_NE(::realpath((dir_ / "real").c_str(), real), nullptr);
  std::string path;
  EXPECT_EQ(Log::getFilepath(path, Log::kNormal), 0);
  EXPECT_EQ(path, std::string(real) + "/ORB.log");
  std::string path2;
  EXPECT_EQ(Log2::getFilepath(path2, Log::kError), 0);
  EXPECT_EQ(path2, path);
  EXPECT_EQ(Log::writeErrorLog("f", "g", 1, "m"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "real" / "ORB.log"));
}

// Field order is timestamp, function, line, message, "loginId:" plus the id, then each key:value
// pair, all joined by tabs, with integers in decimal.
TEST_F(LogTest, Log2LineIsTabSeparated) {
  EXPECT_EQ(Log2::writeErrorLog("f", "save", 7, "msg", "user1", "filePath", "/a/b", "fileSize",
                                1234LL, "parentId", "p9", "statusCode", 500LL, "errorCode", -3LL),
            0);
  EXPECT_EQ(logText(),
            "[2024/01/02 03:04:05]\tsave\t7\tmsg\tloginId:user1\tfilePath:/a/b\tfileSize:1234"
            "\tparentId:p9\tstatusCode:500\terrorCode:-3\n");
}

TEST_F(LogTest, Log2EmptyItemsAreLeftOut) {
  // Empty message: the tab after the line number stays and the next item follows directly.
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 1, "", "user", "k", "v"), 0);
  // An empty login id and a pair with an empty value are both dropped, leaving only the tab after
  // the empty message.
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 2, "", "", "k", ""), 0);
  // A null login id and a pair with an empty key are dropped; the next pair follows directly.
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 3, "m", nullptr, "", "v", "k2", "v2"), 0);
  // A null key drops its pair even though its value is set.
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 4, "m", "u", nullptr, "v", "k2", 0LL), 0);
  // Nine pairs are accepted; the pair "b" with a null value is the only one left out.
  EXPECT_EQ(Log2::writeLog(Log::kNormal, "f", "g", 5, "m", "u", "a", "1", "b", nullptr, "c", "3",
                           "d", "4", "e", "5", "f", "6", "g", "7", "h", "8", "i", "9"),
            0);
  EXPECT_EQ(logText(),
            "[2024/01/02 03:04:05]\tg\t1\t\tloginId:user\tk:v\n"
            "[2024/01/02 03:04:05]\tg\t2\t\n"
            "[2024/01/02 03:04:05]\tg\t3\tm\tk2:v2\n"
            "[2024/01/02 03:04:05]\tg\t4\tm\tloginId:u\tk2:0\n"
            "[2024/01/02 03:04:05]\tg\t5\tm\tloginId:u\ta:1\tc:3\td:4\te:5\tf:6\tg:7\th:8\ti:9\n");
}

// Text and integer values mix in any of these positions; each integer prints in decimal, negatives
// with their sign.
TEST_F(LogTest, Log2NumberVariants) {
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 1, "m", "u", "n", -7LL), 0);
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 2, "m", "u", "a", 1LL, "b", 2LL), 0);
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 3, "m", "u", "a", "x", "b", 2LL), 0);
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 4, "m", "u", "a", "x", "b", 2LL, "c", "y"), 0);
  EXPECT_EQ(Log2::writeErrorLog("f", "g", 5, "m", "u", "a", "x", "b", 2LL, "c", 3LL), 0);
  EXPECT_EQ(logText(),
            "[2024/01/02 03:04:05]\tg\t1\tm\tloginId:u\tn:-7\n"
            "[2024/01/02 03:04:05]\tg\t2\tm\tloginId:u\ta:1\tb:2\n"
            "[2024/01/02 03:04:05]\tg\t3\tm\tloginId:u\ta:x\tb:2\n"
            "[2024/01/02 03:04:05]\tg\t4\tm\tloginId:u\ta:x\tb:2\tc:y\n"
            "[2024/01/02 03:04:05]\tg\t5\tm\tloginId:u\ta:x\tb:2\tc:3\n");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  const std::string padding(200, 'x');  // long lines make interleaving likely if it can happen
  std::vector<std::thread> threads;
  // Even lines go through Log and odd lines through Log2, so both classes write to the same file
  // at once; each (thread, line) pair is written exactly once.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &padding] {
      for (int i = 1; i <= kLines; ++i) {
        const std::string message = "t" + std::to_string(t) + "-" + padding;
        if (i % 2 == 0) {
          Log::writeErrorLog("f", "worker", i, message.c_str(), static_cast<long long>(t));
        } else {
          Log2::writeErrorLog("f", "worker", i, message.c_str(), "u", "thread",
                              static_cast<long long>(t));
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  std::istringstream in(logText());
  std::set<std::pair<int, int>> seen;
  std::string line;
  while (std::getline(in, line)) {
    int t = -1;
    int i = -1;
    // tail holds at most 15 characters plus the terminator, matching %15s below; the whole line is
    // compared exactly afterwards anyway.
    char tail[16] = {};
    // Returns 2 only for the space-separated Log form; a tab-separated Log2 line fails at the ":"
    // and falls to the next branch.
    if (std::sscanf(line.c_str(), "[2024/01/02 03:04:05] worker:%d t%d-", &i, &t) == 2) {
      EXPECT_EQ(line, "[2024/01/02 03:04:05] worker:" + std::to_string(i) + " t" +
                          std::to_string(t) + "-" + padding + " " + std::to_string(t));
    } else if (std::sscanf(line.c_str(), "[2024/01/02 03:04:05]\tworker\t%d\tt%d-%15s", &i, &t,
                           tail) >= 2) {
      EXPECT_EQ(line, "[2024/01/02 03:04:05]\tworker\t" + std::to_string(i) + "\tt" +
                          std::to_string(t) + "-" + padding +
                          "\tloginId:u\tthread:" + std::to_string(t));
    } else {
      ADD_FAILURE() << "broken line: " << line;
      continue;
    }
    // A duplicate pair means one write appeared twice.
    EXPECT_TRUE(seen.insert({t, i}).second) << line;
  }
  // 8 × 300 = 2400 distinct pairs; fewer would mean lines were lost or merged into a broken line.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
