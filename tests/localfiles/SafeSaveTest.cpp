/*
 * Tests SafeSave, which replaces a data file through a .tmp side file. The current content is kept
 * as a .old backup, made by hard link or else by copy, before the .tmp file is renamed into place
 * and the backup deleted. It also tests readAll's limits and pathForLoad's choice between the file
 * and its backup. A fault hook keyed by step name lets each test fail one step. The tests then
 * check that the previous content survives, no side files are left, the mode ends at 0600 and
 * failures are logged.
 */
#include "localfiles/SafeSave.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Error.h"

namespace {

namespace fs = std::filesystem;

// Fails the `failOn`-th time (1-based) that `step` is reached; 0 fails every time.
std::string g_failStep;
// g_failOn picks which occurrence fails; g_seen counts occurrences of g_failStep since the last
// failAt.
int g_failOn = 0;
int g_seen = 0;

// The hook given to SafeSave returns true to make the named step fail. Only g_failStep is counted,
// so with g_failOn at 2 the first deleteOld passes and the second fails.
bool failingStep(std::string_view step) {
  if (step != g_failStep) return false;
  ++g_seen;
  return g_failOn == 0 || g_seen == g_failOn;
}

class SafeSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    char pattern[] = "/tmp/tessara-safesave-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);  // failures are logged to ORB.log in the working directory
    fs::create_directory(dir_ / "acct");
    file_ = (dir_ / "acct" / "ORBBackupSettings.dat").string();
    old_ = (dir_ / "acct" / "ORBBackupSettings.old").string();
    tmp_ = (dir_ / "acct" / "ORBBackupSettings.tmp").string();
  }
  void TearDown() override {
    // Clearing the hook keeps a fault from carrying into the next test.
    SafeSave::setFaultHookForTest(nullptr);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  void failAt(const std::string& step, int occurrence = 0) {
    g_failStep = step;
    g_failOn = occurrence;
    // The counter is reset so occurrences count from this call.
    g_seen = 0;
    SafeSave::setFaultHookForTest(&failingStep);
  }

  static std::string read(const std::string& path) {
    std::string out;
    // Reads through readAll itself and fails the test on any nonzero code.
    EXPECT_EQ(SafeSave::readAll(path, out), 0) << path;
    return out;
  }
  static void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string logText() const {
    std::ifstream in(dir_ / "ORB.log", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Counts entries in acct; a count of 1 means no .tmp or .old was left behind.
  int entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "acct")) ++n;
    return n;
  }

  fs::path previous_;
  fs::path dir_;
  std::string file_;
  std::string old_;
  std::string tmp_;
};

// A data file replaced by a device or a FIFO would be read without end or block for ever; one
// larger than its format allows is damaged. Each is a read failure, at once.
TEST_F(SafeSaveTest, ReadAllRefusesWhatIsNoDataFile) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(dir_ / "big", std::ios::binary) << std::string(100, 'b');
  struct Case {
    const char* name;
    std::string target;  // what the data file is a link to
    std::size_t maxBytes;
  };
  // Each case turns the data file into a link: device and FIFO targets are refused outright, and
  // the 100-byte file exceeds a limit of 99.
  const std::vector<Case> cases = {
      {"link to /dev/zero", "/dev/zero", SafeSave::kMaxFileBytes},
      {"link to a FIFO", fifo, SafeSave::kMaxFileBytes},
      {"larger than its format allows", (dir_ / "big").string(), 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    fs::create_symlink(c.target, file_);
    std::string out = "kept";
    EXPECT_EQ(SafeSave::readAll(file_, out, c.maxBytes), Code::kFileRead);
    // A refused read leaves the output string as it was.
    EXPECT_EQ(out, "kept");
  }
  fs::remove(file_);
  std::string out;
  EXPECT_EQ(SafeSave::readAll(fifo, out), Code::kFileRead);
  // A limit equal to the size is accepted, so the bound is inclusive.
  EXPECT_EQ(SafeSave::readAll((dir_ / "big").string(), out, 100), 0);
  EXPECT_EQ(out.size(), 100u);
}

TEST_F(SafeSaveTest, SideFileNames) {
  EXPECT_EQ(SafeSave::oldPath("/a/ORBCookieData.dat"), "/a/ORBCookieData.old");
  EXPECT_EQ(SafeSave::tmpPath("/a/ORBCookieData.dat"), "/a/ORBCookieData.tmp");
}

TEST_F(SafeSaveTest, FreshSaveLeavesOnlyTheFileWithOwnerOnlyMode) {
  // The NUL and 0xff bytes check that save writes the content byte for byte.
  const std::string content("\x00\x01binary\xff", 9);
  EXPECT_EQ(SafeSave::save(file_, content), 0);
  EXPECT_EQ(read(file_), content);
  EXPECT_EQ(entries(), 1);
  struct stat st;
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // A freshly created file ends up readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SafeSaveTest, ReplacesContentAndTightensMode) {
  write(file_, "a much longer previous content");
  // Starting at 0644 shows that save tightens an existing file's mode to 0600.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  EXPECT_EQ(SafeSave::save(file_, "new"), 0);
  EXPECT_EQ(read(file_), "new");
  // An empty save truncates the file to nothing rather than keeping the old bytes.
  EXPECT_EQ(SafeSave::save(file_, ""), 0);
  EXPECT_EQ(read(file_), "");
  EXPECT_EQ(entries(), 1);
  struct stat st;
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SafeSaveTest, EachFailingStepKeepsThePreviousContent) {
  struct Case {
    const char* step;
    int code;
  };
  // Each step fails with its own code: both deletions 1104, open 1101, write and fsync 1103,
  // rename 1105.
  const Case cases[] = {{"deleteOld", 1104}, {"deleteTmp", 1104}, {"open", 1101},
                        {"write", 1103},     {"fsync", 1103},     {"rename", 1105}};
  for (const auto& c : cases) {
    write(file_, "previous");
    failAt(c.step);
    EXPECT_EQ(SafeSave::save(file_, "next"), c.code) << c.step;
    SafeSave::setFaultHookForTest(nullptr);
    EXPECT_EQ(read(file_), "previous") << c.step;
    // Whichever step failed, neither side file remains.
    EXPECT_FALSE(fs::exists(tmp_)) << c.step;
    EXPECT_FALSE(fs::exists(old_)) << c.step;
    // The log in the working directory gets a " save:" entry carrying the code's message.
    EXPECT_NE(logText().find(std::string(" save:")), std::string::npos);
    EXPECT_NE(logText().find(Error::getErrorMessage(c.code)), std::string::npos) << c.step;
  }
}

TEST_F(SafeSaveTest, BackupFallsBackToACopyWhenLinkingIsRefused) {
  write(file_, "previous");
  failAt("link");
  // With linking refused, the backup is made by copying and the save still completes.
  EXPECT_EQ(SafeSave::save(file_, "next"), 0);
  EXPECT_EQ(read(file_), "next");
  EXPECT_EQ(entries(), 1);

  // Neither a link nor a copy: no backup, so nothing is replaced.
  SafeSave::setFaultHookForTest(
      [](std::string_view step) { return step == "link" || step == "copy"; });
  // With no backup possible, the save fails with 1101 and the file keeps its content.
  EXPECT_EQ(SafeSave::save(file_, "third"), 1101);
  EXPECT_EQ(read(file_), "next");
  EXPECT_EQ(entries(), 1);
}

TEST_F(SafeSaveTest, BackupThatCannotBeRemovedAfterTheRenameKeepsTheNewContent) {
  write(file_, "previous");
  failAt("deleteOld", 2);  // step 1 succeeds, the removal after the rename fails
  // The rename has already put the new content in place; 1104 reports the backup left behind.
  EXPECT_EQ(SafeSave::save(file_, "next"), 1104);
  EXPECT_EQ(read(file_), "next");
  EXPECT_EQ(read(old_), "previous");
}

TEST_F(SafeSaveTest, RealConflictsOnSideFilesFailWithoutLosingTheFile) {
  write(file_, "previous");
  // A non-empty directory at the .tmp path cannot be deleted, so the save fails with 1104.
  fs::create_directories(fs::path(tmp_) / "inside");
  EXPECT_EQ(SafeSave::save(file_, "next"), 1104);
  EXPECT_EQ(read(file_), "previous");
  fs::remove_all(tmp_);

  fs::create_directories(fs::path(old_) / "inside");
  // The same happens with .old, and no .tmp is left over.
  EXPECT_EQ(SafeSave::save(file_, "next"), 1104);
  EXPECT_EQ(read(file_), "previous");
  EXPECT_FALSE(fs::exists(tmp_));
  fs::remove_all(old_);

  // Once both side paths are clear, the save succeeds.
  EXPECT_EQ(SafeSave::save(file_, "next"), 0);
  EXPECT_EQ(read(file_), "next");
}

TEST_F(SafeSaveTest, FileThatIsADirectoryIsNotReplaced) {
  fs::create_directories(fs::path(file_) / "inside");
  // Only a nonzero code is required; the directory and its contents stay.
  EXPECT_NE(SafeSave::save(file_, "next"), 0);
  EXPECT_TRUE(fs::is_directory(fs::path(file_) / "inside"));
  EXPECT_FALSE(fs::exists(tmp_));
  EXPECT_FALSE(fs::exists(old_));
}

TEST_F(SafeSaveTest, BackupLeftByAnInterruptedSave) {
  write(old_, "survivor");
  // A lone .old with no data file is what pathForLoad offers for loading.
  EXPECT_EQ(SafeSave::pathForLoad(file_), old_);

  // A failed save must not lose the only copy: it comes back as the file.
  failAt("rename");
  // The backup is the only copy, so when the rename fails it is restored as the file rather than
  // deleted.
  EXPECT_EQ(SafeSave::save(file_, "next"), 1105);
  SafeSave::setFaultHookForTest(nullptr);
  EXPECT_EQ(read(file_), "survivor");
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_FALSE(fs::exists(tmp_));

  // Makes the content a lone .old again; a normal save then succeeds and leaves only the file.
  fs::rename(file_, old_);
  EXPECT_EQ(SafeSave::save(file_, "next"), 0);
  EXPECT_EQ(read(file_), "next");
  EXPECT_EQ(entries(), 1);
}

TEST_F(SafeSaveTest, PathForLoadPrefersTheFile) {
  // With neither file present, the data file's path is returned.
  EXPECT_EQ(SafeSave::pathForLoad(file_), file_);  // neither exists
  write(file_, "f");
  write(old_, "o");
  EXPECT_EQ(SafeSave::pathForLoad(file_), file_);
}

TEST_F(SafeSaveTest, ReadAllCodes) {
  std::string out = "kept";
  // A missing file gives 1004 and a directory 1102, and both leave out unchanged.
  EXPECT_EQ(SafeSave::readAll(file_, out), 1004);
  EXPECT_EQ(SafeSave::readAll((dir_ / "acct").string(), out), 1102);
  EXPECT_EQ(out, "kept");
  std::string big(200000, '\0');
  // 200000 bytes cycling through 251 values, so lost, repeated or reordered bytes show up in the
  // comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  write(file_, big);
  EXPECT_EQ(SafeSave::readAll(file_, out), 0);
  EXPECT_EQ(out, big);
}

}  // namespace
