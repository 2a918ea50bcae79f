/*
 * Tests DamagedFile::load, which tries a data file and then its .old copy through a
 * caller-supplied parse callback. It moves aside whatever the callback rejects as unreadable and
 * records a notice that takeNotices hands out. A fixed clock pins the timestamp in the names of
 * set-aside files. Calling takeNotices in SetUp drains notices left by earlier tests.
 */
#include "localfiles/DamagedFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Error.h"
#include "platform/Clock.h"
#include "support/LibsFakes.h"

namespace {

using libs_test::readFile;
using libs_test::TempDir;
using libs_test::writeFile;

// A format whose sound files begin with "ok"; memory failures read as "nomem".
class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DamagedFile::takeNotices();
    // The fixed clock makes the set-aside suffix predictable; TearDown clears it again.
    Clock::setProcess(&clock_);
  }
  void TearDown() override { Clock::setProcess(nullptr); }

  // The callback stands in for a file format: bytes starting "nomem" give kNoMemory, anything else
  // not starting "ok" gives kFileRead, and accepted bytes are kept in loaded_.
  int load() {
    loaded_.clear();
    return DamagedFile::load(file_, [this](std::string_view bytes) {
      if (bytes.rfind("nomem", 0) == 0) return Code::kNoMemory;
      if (bytes.rfind("ok", 0) != 0) return Code::kFileRead;
      loaded_ = bytes;
      return Code::kOk;
    });
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }

  TempDir dir_;
  FixedClock clock_{1700000000};
  const std::string file_ = dir_.path() + "/ORBThing.dat";
  const std::string old_ = dir_.path() + "/ORBThing.old";
  std::string loaded_;
};

TEST_F(DamagedFileTest, TheFileOrItsOldCopyWhicheverReads) {
  const struct {
    const char* what;
    const char* file;  // null: no file
    const char* old;
    int rc;
    const char* loaded;
  } cases[] = {
      {"sound file", "ok-file", "ok-old", 0, "ok-file"},
      {"damaged file, sound copy", "bad", "ok-old", 0, "ok-old"},
      {"no file, sound copy", nullptr, "ok-old", 0, "ok-old"},
      {"neither", nullptr, nullptr, Code::kNoSuchPath, ""},
      {"a code other than damage is the load's", "nomem", "ok-old", Code::kNoMemory, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file_);
    std::filesystem::remove(old_);
    if (c.file) writeFile(file_, c.file);
    if (c.old) writeFile(old_, c.old);
    // kNoMemory passes straight through: the old copy is not tried and nothing is moved, unlike
    // kFileRead.
    EXPECT_EQ(load(), c.rc);
    EXPECT_EQ(loaded_, c.loaded);
    EXPECT_EQ(exists(file_), c.file != nullptr);  // nothing moved
    // A load that ends in a sound read gives no notice, even when the data file itself was
    // unreadable and its copy served instead.
    EXPECT_TRUE(DamagedFile::takeNotices().empty());
  }
}

TEST_F(DamagedFileTest, WhatCannotBeReadIsMovedAsideOnceAndNamed) {
  // The expected suffix is the fixed clock's second as local time in %Y%m%d%H%M%S, which is 14
  // digits.
  const std::string aside = file_ + ".damaged-" + [] {
    std::time_t t = 1700000000;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text);
  }();

  writeFile(file_, "bad-file");
  writeFile(old_, "bad-old");
  // Both files fail with kFileRead, so both are moved aside and load reports kNoSuchPath.
  EXPECT_EQ(load(), Code::kNoSuchPath);
  EXPECT_FALSE(exists(file_));
  EXPECT_FALSE(exists(old_));
  EXPECT_EQ(readFile(aside), "bad-file");
  // The old copy gets the same 14-digit suffix after its own name.
  EXPECT_EQ(readFile(old_ + ".damaged-" + aside.substr(aside.size() - 14)), "bad-old");
  auto notices = DamagedFile::takeNotices();
  // There is one notice even though two files moved, and it names the data file.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].path, file_);
  EXPECT_EQ(notices[0].movedTo, aside);
  const std::string text = DamagedFile::noticeText(notices[0]);
  EXPECT_NE(text.find(file_), std::string::npos);
  EXPECT_NE(text.find(aside), std::string::npos);

  // Nothing is left to tell about.
  EXPECT_EQ(load(), Code::kNoSuchPath);
  EXPECT_TRUE(DamagedFile::takeNotices().empty());

  // In the same second, the next damaged file does not replace the first one set aside; an
  // ".old" that is a link of the file goes with it.
  writeFile(file_, "bad-again");
  ASSERT_EQ(::link(file_.c_str(), old_.c_str()), 0);
  EXPECT_EQ(load(), Code::kNoSuchPath);
  EXPECT_EQ(readFile(aside), "bad-file");
  // The name already taken gets "-1" appended instead of being overwritten.
  EXPECT_EQ(readFile(aside + "-1"), "bad-again");
  EXPECT_FALSE(exists(old_));
  EXPECT_EQ(DamagedFile::takeNotices().size(), 1u);

  // Only a damaged ".old" copy, no file: the copy is set aside.
  writeFile(old_, "bad-old-only");
  EXPECT_EQ(load(), Code::kNoSuchPath);
  EXPECT_FALSE(exists(old_));
  notices = DamagedFile::takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  // The notice still names the data file, while movedTo holds the old copy's contents.
  EXPECT_EQ(notices[0].path, file_);
  EXPECT_EQ(readFile(notices[0].movedTo), "bad-old-only");
}

}  // namespace
