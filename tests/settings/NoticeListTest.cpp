/*
 * Tests NoticeList, which holds fetched notices and a separate list of read-notice records. Only
 * the read records are saved, as a 4-byte count followed by an id text and a read-time text for
 * each record, in a file under the save directory and account id. The tests cover the layout,
 * loading that appends to held records, loads that stop at damage but keep the earlier entries,
 * the fallback to an .old copy, readNotice writing each id once, path rules and length limits. It
 * also tests that NoticeData::set copies every field.
 */
#include "settings/NoticeList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Length-prefixed text: a 4-byte big-endian byte count followed by the bytes.
std::string text(const std::string& s) { return be32(static_cast<std::uint32_t>(s.size())) + s; }

class NoticeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessara-noticelist-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    // The save directory does not exist when each test starts. The code under test has to create
    // it, and the account directory below it.
    save_ = dir_ + "/Contents";
    file_ = save_ + "/acc/ORBReadNotice.dat";
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  void writeFile(const std::string& bytes) {
    std::filesystem::create_directories(save_ + "/acc");
    std::ofstream(file_, std::ios::binary) << bytes;
  }
  std::string readFile() {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Turns the read records into (id, read time) pairs so that a whole list can be compared in one
  // assert.
  static std::vector<std::pair<std::string, std::string>> reads(const NoticeList& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < list.getReadNoticeDataCount(); ++i) {
      out.emplace_back(list.getReadNoticeData(i)->getNoticeId(),
                       list.getReadNoticeData(i)->getReadDateTime());
    }
    return out;
  }

  std::string dir_;
  std::string oldCwd_;
  std::string save_;
  std::string file_;
};

using Reads = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST_F(NoticeListTest, EmptyFileIsFourZeroBytes) {
  NoticeList list("acc", save_.c_str());
  ASSERT_EQ(list.save(), 0);
  // With no read records, the file is just a zero count.
  EXPECT_EQ(readFile(), std::string(4, '\0'));
}

TEST_F(NoticeListTest, SaveWritesTheLayout) {
  NoticeList list("acc", save_);
  for (const auto& [id, at] : Reads{{"N1", "20240101000000"}, {"お知らせ", "20240202121212"}}) {
    ReadNoticeData read;
    read.setNoticeId(id);
    read.setReadDateTime(at);
    ASSERT_EQ(list.addReadNoticeData(read), 0);
  }
  ASSERT_EQ(list.save(), 0);
  EXPECT_EQ(readFile(), be32(2) + text("N1") + text("20240101000000") + text("お知らせ") +
                            text("20240202121212"));
}

TEST_F(NoticeListTest, LoadReadsHandMadeFileAndAppends) {
  // Load appends to the held record, so "held" stays first. An empty id and a non-date read time
  // are accepted. checkRead compares ids with case taken into account.
  writeFile(be32(2) + text("A") + text("20240101000000") + text("") + text("x"));
  NoticeList list("acc", save_);
  ReadNoticeData held;
  held.setNoticeId("held");
  list.addReadNoticeData(held);
  ASSERT_EQ(list.load(), 0);
  EXPECT_EQ(reads(list), (Reads{{"held", ""}, {"A", "20240101000000"}, {"", "x"}}));
  EXPECT_TRUE(list.checkRead("A"));
  EXPECT_FALSE(list.checkRead("a"));
}

TEST_F(NoticeListTest, DamagedFilesKeepWhatWasReadBefore) {
  const std::string good = text("A") + text("T");
  struct Case {
    const char* name;
    std::string bytes;
    Reads expected;
  };
  // Each case keeps only the entries read whole before the damage. A count larger than the entries
  // that follow, or one of 0xFFFFFFFF, still yields the one good entry. A length past the end, or
  // a text over 1024 bytes, stops the load at that entry. Load still returns 0.
  const Case cases[] = {
      {"empty file", "", {}},
      {"short count", std::string(3, '\0'), {}},
      {"count larger than entries", be32(5) + good, {{"A", "T"}}},
      {"huge count", be32(0xFFFFFFFFu) + good, {{"A", "T"}}},
      {"cut inside a length", be32(2) + good + std::string(2, '\0'), {{"A", "T"}}},
      {"cut inside a text", be32(2) + good + be32(10) + "abc", {{"A", "T"}}},
      {"length past the end", be32(1) + be32(0x7FFFFFFFu) + "A", {}},
      {"text over 1024 bytes",
       be32(2) + good + text(std::string(1025, 'x')) + text("T"),
       {{"A", "T"}}},
  };
  for (const Case& c : cases) {
    writeFile(c.bytes);
    NoticeList list("acc", save_);
    EXPECT_EQ(list.load(), 0) << c.name;
    EXPECT_EQ(reads(list), c.expected) << c.name;
  }
}

TEST_F(NoticeListTest, TextOf1024BytesIsAccepted) {
  std::string id(1024, 'n');
  // A 1024-byte id is the largest accepted, one byte below the damage case.
  writeFile(be32(1) + text(id) + text("T"));
  NoticeList list("acc", save_);
  ASSERT_EQ(list.load(), 0);
  EXPECT_EQ(reads(list), (Reads{{id, "T"}}));
}

TEST_F(NoticeListTest, MissingFileLoadsAsNoReads) {
  NoticeList list("acc", save_);
  ASSERT_EQ(list.load(), 0);
  EXPECT_EQ(list.getReadNoticeDataCount(), 0);
}

TEST_F(NoticeListTest, LoadFallsBackToOldCopy) {
  std::filesystem::create_directories(save_ + "/acc");
  // With only the .old copy present, load reads it.
  std::ofstream(save_ + "/acc/ORBReadNotice.old", std::ios::binary)
      << be32(1) + text("A") + text("T");
  NoticeList list("acc", save_);
  ASSERT_EQ(list.load(), 0);
  EXPECT_EQ(reads(list), (Reads{{"A", "T"}}));
}

TEST_F(NoticeListTest, ReadNoticeCreatesDirectoriesAndFileOnce) {
  NoticeList list("acc", save_);
  // readNotice creates the directories, records a 14-digit read time and saves the file.
  ASSERT_EQ(list.readNotice("N1"), 0);
  ASSERT_EQ(list.getReadNoticeDataCount(), 1);
  EXPECT_EQ(list.getReadNoticeData(0)->getNoticeId(), "N1");
  EXPECT_TRUE(
      std::regex_match(list.getReadNoticeData(0)->getReadDateTime(), std::regex("[0-9]{14}")));
  EXPECT_EQ(readFile(), be32(1) + text("N1") + text(list.getReadNoticeData(0)->getReadDateTime()));

  // Already read: nothing is written.
  std::filesystem::remove(file_);
  ASSERT_EQ(list.readNotice(std::string("N1")), 0);
  EXPECT_EQ(list.getReadNoticeDataCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(file_));

  // This list is created before N2 is added but loads afterwards, so it sees both saved records.
  NoticeList reloaded("acc", save_);
  ASSERT_EQ(list.readNotice("N2"), 0);
  ASSERT_EQ(reloaded.load(), 0);
  EXPECT_EQ(reloaded.getReadNoticeDataCount(), 2);
}

TEST_F(NoticeListTest, ReadNoticeRefusesEmptyId) {
  NoticeList list("acc", save_);
  // An empty or null id is refused with 1001 and adds nothing.
  EXPECT_EQ(list.readNotice(""), 1001);
  EXPECT_EQ(list.readNotice(nullptr), 1001);
  EXPECT_EQ(list.getReadNoticeDataCount(), 0);
}

TEST_F(NoticeListTest, EmptySaveDirUsesWorkingDirectory) {
  // A null save directory falls back to the working directory, with the account directory still
  // below it.
  NoticeList list("acc", nullptr);
  std::string path;
  ASSERT_EQ(list.getReadNoticeFilepath(path), 0);
  EXPECT_EQ(path, std::filesystem::canonical(dir_).string() + "/acc/ORBReadNotice.dat");
  ASSERT_EQ(list.readNotice("N"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/acc/ORBReadNotice.dat"));
}

TEST_F(NoticeListTest, DirectoryThatCannotBeMade) {
  // When the parent cannot be made, each call returns 1203 and the path output is cleared to
  // empty.
  NoticeList list("acc", (dir_ + "/no/such/parent").c_str());
  std::string path = "stale";
  EXPECT_EQ(list.getReadNoticeFilepath(path), 1203);
  EXPECT_EQ(path, "");
  EXPECT_EQ(list.load(), 1203);
  EXPECT_EQ(list.readNotice("N"), 1203);
}

TEST_F(NoticeListTest, AccountIdThatIsNotOneDirectoryIsRefused) {
  // An account id that climbs out of the save directory is refused with 1001, and nothing is
  // created outside it.
  NoticeList list("../escape", save_);
  std::string path;
  EXPECT_EQ(list.getReadNoticeFilepath(path), 1001);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/escape"));
}

TEST_F(NoticeListTest, ConstructorBoundsItsTexts) {
  // The constructor keeps 32 bytes of the account id and 1024 of the save directory.
  NoticeList list(std::string(40, 'a'), std::string(2000, 'b'));
  EXPECT_EQ(list.getAccountId(), std::string(32, 'a'));
  EXPECT_EQ(list.getSaveDirPath().size(), 1024u);
}

TEST(NoticeListRecordsTest, NoticeListPattern) {
  // Null constructor arguments are accepted. The account id becomes empty.
  NoticeList list(nullptr, nullptr);
  EXPECT_EQ(list.getAccountId(), "");
  EXPECT_EQ(list.addNoticeData(nullptr), 1001);
  NoticeData notice;
  notice.setNoticeId("1");
  // Both add overloads store a copy, so changing the source to "2" leaves the first entry at "1".
  ASSERT_EQ(list.addNoticeData(notice), 0);
  notice.setNoticeId("2");
  ASSERT_EQ(list.addNoticeData(&notice), 0);
  ASSERT_EQ(list.getNoticeDataCount(), 2);
  EXPECT_EQ(list.getNoticeData(0)->getNoticeId(), "1");
  EXPECT_EQ(list.getNoticeData(1)->getNoticeId(), "2");
  EXPECT_EQ(list.getNoticeData(2), nullptr);
  EXPECT_EQ(list.getNoticeData(-1), nullptr);
  EXPECT_EQ(list.addReadNoticeData(nullptr), 1001);

  ReadNoticeData read;
  read.setNoticeId("1");
  list.addReadNoticeData(read);
  // Releasing the fetched notices leaves the read records alone. Releasing the read records makes
  // checkRead false again.
  list.releaseNoticeDataList();
  EXPECT_EQ(list.getNoticeDataCount(), 0);
  EXPECT_EQ(list.getReadNoticeDataCount(), 1);
  list.releaseReadNoticeDataList();
  EXPECT_EQ(list.getReadNoticeDataCount(), 0);
  EXPECT_FALSE(list.checkRead("1"));
}

TEST(NoticeListRecordsTest, NoticeDataSetCopiesEveryField) {
  NoticeData source;
  source.setNoticeId("id");
  source.setNoticeType('2');
  source.setNoticeRead(true);
  source.setPlanName("plan");
  source.setPlanChangeUrl("https://plan");
  source.setCapacity("100GB");
  source.setUsedCapacity("50GB");
  source.setFreeSpace("50GB");
  source.setUsedRate(0.5);
  source.setThreshold(80);
  source.setMyUsedCapacity("40GB");
  source.setMyUsedRate(0.4);
  source.setOtherUsedCapacity("10GB");
  source.setOtherUsedRate(0.1);
  source.setMessageId("m");
  source.setTitle("題名");
  source.setContents("本文");
  source.setImage("https://img");
  source.setUrl("https://url");
  source.setImageWidth(320);
  source.setImageHeight(200);
  source.setNext(true);
  source.setStartDateTime("20240101000000");
  source.setEndDateTime("20241231235959");
  source.setArea("top");
  NoticeData copy;
  // set copies each field listed here, including the three rates and the image size.
  copy.set(source);
  EXPECT_EQ(copy.getNoticeId(), "id");
  EXPECT_EQ(copy.getNoticeType(), '2');
  EXPECT_TRUE(copy.getNoticeRead());
  EXPECT_EQ(copy.getPlanName(), "plan");
  EXPECT_EQ(copy.getPlanChangeUrl(), "https://plan");
  EXPECT_EQ(copy.getCapacity(), "100GB");
  EXPECT_EQ(copy.getUsedCapacity(), "50GB");
  EXPECT_EQ(copy.getFreeSpace(), "50GB");
  EXPECT_DOUBLE_EQ(copy.getUsedRate(), 0.5);
  EXPECT_EQ(copy.getThreshold(), 80);
  EXPECT_EQ(copy.getMyUsedCapacity(), "40GB");
  EXPECT_DOUBLE_EQ(copy.getMyUsedRate(), 0.4);
  EXPECT_EQ(copy.getOtherUsedCapacity(), "10GB");
  EXPECT_DOUBLE_EQ(copy.getOtherUsedRate(), 0.1);
  EXPECT_EQ(copy.getMessageId(), "m");
  EXPECT_EQ(copy.getTitle(), "題名");
  EXPECT_EQ(copy.getContents(), "本文");
  EXPECT_EQ(copy.getImage(), "https://img");
  EXPECT_EQ(copy.getUrl(), "https://url");
  EXPECT_EQ(copy.getImageWidth(), 320);
  EXPECT_EQ(copy.getImageHeight(), 200);
  EXPECT_TRUE(copy.getNext());
  EXPECT_EQ(copy.getStartDateTime(), "20240101000000");
  EXPECT_EQ(copy.getEndDateTime(), "20241231235959");
  EXPECT_EQ(copy.getArea(), "top");

  // A default-built record has an empty title, zero threshold and next cleared.
  NoticeData blank;
  EXPECT_EQ(blank.getTitle(), "");
  EXPECT_EQ(blank.getThreshold(), 0);
  EXPECT_FALSE(blank.getNext());
}
