/*
 * Tests commands that talk to the account service: the static tag check of UploadCommand, the
 * point text of RestoreCommands, and the restore-points and upload commands run through runCli
 * against a FakeAccountService. The fixture's SetUp signs in and then fills the fake with a folder
 * "pc" that holds a file f1 and a folder d1, with two restore points on d1. Every fixture test
 * therefore starts signed in and sees that tree.
 */
#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "cli/RestoreCommands.h"
#include "cli/UploadCommand.h"
#include "foundation/Error.h"
#include "support/FakeAccountService.h"

namespace {

std::string message(int code) { return std::string(Error::getErrorMessage(code)) + "\n"; }

TEST(UploadTagsTest, LimitsAndBlanks) {
  std::vector<std::string> kept;
  // Tags are kept exactly as given, surrounding spaces included; an all-blank tag is dropped
  // rather than refused.
  EXPECT_EQ(UploadCommand::checkTags({" a ", "  ", "b"}, kept), 0);
  EXPECT_EQ(kept, (std::vector<std::string>{" a ", "b"}));  // untrimmed, blank dropped
  // Sixteen characters pass and seventeen fail; the full-width case below is sixteen characters
  // but 48 UTF-8 bytes, so length is counted in characters.
  EXPECT_EQ(UploadCommand::checkTags({std::string(16, 'x')}, kept), 0);
  EXPECT_EQ(UploadCommand::checkTags({std::string(17, 'x')}, kept), 8018);
  EXPECT_EQ(UploadCommand::checkTags({"１２３４５６７８９０１２３４５６"}, kept), 0);
  // Ten tags pass and eleven fail.
  EXPECT_EQ(UploadCommand::checkTags(std::vector<std::string>(10, "t"), kept), 0);
  EXPECT_EQ(UploadCommand::checkTags(std::vector<std::string>(11, "t"), kept), 8019);
}

TEST(RestorePointTextTest, ShowsTheDateAsTheRestoreWindowDoes) {
  std::string text;
  ASSERT_TRUE(RestoreCommands::pointText("20261212143005", text));
  EXPECT_EQ(text, "2026年12月12日 14時30分 時点");
  // Thirteen digits, or fourteen characters that include a non-digit, make pointText return false.
  EXPECT_FALSE(RestoreCommands::pointText("2026121214300", text));
  EXPECT_FALSE(RestoreCommands::pointText("2026121214300x", text));
}

class ServiceCommandsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    service_ = &fake_;
    ASSERT_EQ(run({"login", "demo", "--password-stdin"}, "pw\n").exit, 0);
    fake_.children["auto"] = {FakeAccountService::file("pc", "pc", "/自動バックアップ/pc", true)};
    fake_.children["pc"] = {
        FakeAccountService::file("f1", "a.txt", "/自動バックアップ/pc/a.txt", false),
        FakeAccountService::file("d1", "docs", "/自動バックアップ/pc/docs", true)};
    fake_.files["f1"] = fake_.children["pc"][0];
    fake_.points["d1"] = {"20261201030000", "20261101030000"};
  }
  FakeAccountService fake_;
};

TEST_F(ServiceCommandsTest, RestorePointsByPathOrId) {
  const std::string expected =
      "20261201030000 2026年12月01日 03時00分 時点\n20261101030000 2026年11月01日 03時00分 時点\n";
  // The same folder is found by a path with or without the top folder's name, with doubled or
  // trailing slashes, or by its id.
  for (const char* item : {"/pc/docs", "/自動バックアップ/pc/docs", "/pc//docs/", "d1"}) {
    // Reset before each lookup so that every item starts from the same fake entry for d1.
    fake_.files["d1"] = fake_.children["pc"][1];
    auto r = run({"restore", "points", item});
    EXPECT_EQ(r.exit, 0) << item << r.err;
    EXPECT_EQ(r.out, expected) << item;
  }
  // A file has no restore points and gets one code; an unknown path gets another.
  auto none = run({"restore", "points", "/pc/a.txt"});
  EXPECT_EQ(none.err, message(8007));
  auto missing = run({"restore", "points", "/pc/nothing"});
  EXPECT_EQ(missing.err, message(1004));
}

TEST_F(ServiceCommandsTest, UploadChecksEveryPathFirst) {
  const std::string good = makeDir("up/good");
  const std::string dot = makeDir("up/.dot");
  // Every path is checked before anything is sent: one refused path means nothing is uploaded, not
  // even the good one.
  auto refused = run({"upload", good, dot});
  EXPECT_EQ(refused.err, message(8029));
  EXPECT_TRUE(fake_.uploaded.empty());
  auto tooManyTags = run({"upload", good, "--tag", std::string(17, 'x')});
  EXPECT_EQ(tooManyTags.err, message(8018));
  EXPECT_TRUE(fake_.uploaded.empty());

  auto r = run({"upload", good, "--tag", "仕事", "--tag", " ", "--tag", "b"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The fake records destination, path and tags joined by "|". Without --to the recorded
  // destination is "my"; the blank tag is dropped and the rest are joined by commas.
  EXPECT_EQ(fake_.uploaded, std::vector<std::string>{"my|" + good + "|仕事,b"});
  ASSERT_EQ(run({"upload", good, "--to", "dest-9"}).exit, 0);
  // With --to and no tags, the tag field is empty.
  EXPECT_EQ(fake_.uploaded.back(), "dest-9|" + good + "|");
}

TEST_F(ServiceCommandsTest, UploadReportsSkippedFoldersAfterTheRest) {
  const std::string skip = makeDir("skipme");
  const std::string after = makeDir("after");
  // Both folders still reach the service, and the skipped folder's code is reported only after the
  // other folder has been sent.
  auto r = run({"upload", skip, after});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, message(8030));
  EXPECT_EQ(fake_.uploaded.size(), 2u);
}

}  // namespace
