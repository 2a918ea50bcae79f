/*
 * Exercises Common's file helpers against real files in a fresh temporary directory. It covers
 * walks into a FileList with hidden-entry, recursion, cancel and symlink handling, as well as
 * attribute, size and count queries. It also covers partial reads into BinaryData, writes, copies
 * and setting timestamps, each with the integer code it returns on bad input. The fixture creates
 * the directory, makes it the working directory and removes it afterwards, and its helpers build
 * paths under it and read whole files back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Common.h"
#include "foundation/ErrorInfo.h"
#include "records/BinaryData.h"
#include "records/FileList.h"

namespace fs = std::filesystem;

namespace {

// Works in a fresh directory (also the working directory, which takes the failure log).
class CommonFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tessara-common-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the template string itself becomes the created
    // directory's name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    saved_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    // The old working directory is restored before the tree is removed, and removal errors go to
    // ec, so cleanup cannot throw.
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  void write(const std::string& relative, const std::string& content) const {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path(relative), std::ios::binary) << content;
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Renders each entry as its type character and name, in list order, so whole walks can be
  // compared as strings.
  static std::vector<std::string> names(const FileList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.getFileDataCount(); ++i) {
      const FileData* file = list.getFileData(i);
      out.push_back(std::string(1, file->getType()) + " " + file->getFileName());
    }
    return out;
  }

  fs::path root_;
  fs::path saved_;
};

TEST_F(CommonFilesTest, WalkSkipsDotNamesAndCounts) {
  write(".DS_Store", "x");
  write("a.txt", "hello");
  fs::create_directory(path("b"));
  FileList list;
  long long count = 0, size = 0;
  // After the recursion flag come a null error-info pointer, outputs for count and size, and no
  // cancel flag. The dot file is skipped, leaving a.txt (5 bytes) and folder b, so the walk
  // reports 2 entries and 5 bytes.
  ASSERT_EQ(Common::getFileList(list, root_.string(), false, true, 0, &count, &size, nullptr), 0);
  ASSERT_EQ(list.getFileDataCount(), 2);
  EXPECT_EQ(list.getFileCount(), 1);
  EXPECT_EQ(list.getFolderCount(), 1);
  EXPECT_EQ(list.getFileSize(), 5);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(size, 5);
  for (int i = 0; i < 2; ++i) {
    const FileData* file = list.getFileData(i);
    if (file->getFileName() == "a.txt") {
      // Type '2' marks a file and '1' a folder; a folder reports size 0 and gets its full path
      // like a file.
      EXPECT_EQ(file->getType(), '2');
      EXPECT_EQ(file->getFileSize(), 5);
      EXPECT_EQ(file->getFilePath(), path("a.txt"));
      EXPECT_GT(file->getMtime(), 0);
    } else {
      EXPECT_EQ(file->getFileName(), "b");
      EXPECT_EQ(file->getType(), '1');
      EXPECT_EQ(file->getFileSize(), 0);
      EXPECT_EQ(file->getFilePath(), path("b"));
    }
  }
}

TEST_F(CommonFilesTest, DotNamesAreTheHiddenEntriesListedOnlyWhenAsked) {
  write("a.txt", "a");
  write(".profile", "p");
  fs::create_directories(path(".config/app"));
  write(".config/app/x", "x");
  fs::create_directory(path("d"));
  write("d/.keep", "");
  const struct {
    bool includeHidden;
    std::vector<std::string> listed;  // sorted, "path hidden-flag"
  } cases[] = {
      {false, {"a.txt 0", "d 0"}},
      {true,
       {".config 1", ".config/app 0", ".config/app/x 0", ".profile 1", "a.txt 0", "d 0",
        "d/.keep 1"}},
  };
  // Without hidden entries, dot names vanish along with everything below them. With them, an entry
  // is flagged only when its own name starts with a dot, so .config/app and its file are listed
  // with flag 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.includeHidden);
    FileList list;
    ASSERT_EQ(Common::getFileList(list, root_.string(), c.includeHidden, true), 0);
    std::vector<std::string> listed;
    for (int i = 0; i < list.getFileDataCount(); ++i) {
      const FileData* f = list.getFileData(i);
      // The path is made relative by cutting the root and the slash after it.
      listed.push_back(f->getFilePath().substr(root_.string().size() + 1) +
                       (f->getHiddenFlg() ? " 1" : " 0"));
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(CommonFilesTest, RecursiveListsChildrenRightAfterTheirFolder) {
  fs::create_directories(path("d1/d2"));
  write("d1/f1", "1");
  write("d1/d2/f2", "22");
  write("top", "333");
  // The flat walk sees only d1 and top, so the size is top's 3 bytes; the recursive walk adds d2,
  // f1 and f2, for 1 + 2 + 3 = 6 bytes.
  for (const bool recursive : {false, true}) {
    FileList list;
    ASSERT_EQ(Common::getFileList(list, root_.string(), false, recursive), 0);
    if (!recursive) {
      EXPECT_EQ(list.getFileDataCount(), 2);
      EXPECT_EQ(list.getFileSize(), 3);
      continue;
    }
    ASSERT_EQ(list.getFileDataCount(), 5);
    EXPECT_EQ(list.getFileCount(), 3);
    EXPECT_EQ(list.getFolderCount(), 2);
    EXPECT_EQ(list.getFileSize(), 6);
    // Every entry's parent folder is listed before it, and a folder's entries form one run.
    std::vector<std::string> paths;
    for (int i = 0; i < list.getFileDataCount(); ++i) {
      paths.push_back(list.getFileData(i)->getFilePath());
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string parent = fs::path(paths[i]).parent_path().string();
      // Entries directly under the root have no listed parent to check.
      if (parent == root_.string()) continue;
      bool parentBefore = false;
      for (std::size_t j = 0; j < i; ++j) parentBefore |= paths[j] == parent;
      ASSERT_TRUE(parentBefore) << paths[i];
      // Everything between the parent and this entry lies below the parent.
      std::size_t j = i;
      // Walks back from the entry to its parent, which was found earlier, so the loop ends; any
      // entry in between that lies outside the parent's subtree would mean two folders' entries
      // interleave.
      while (paths[j - 1] != parent) {
        --j;
        EXPECT_EQ(paths[j].rfind(parent + "/", 0), 0u) << paths[j];
      }
    }
  }
}

TEST_F(CommonFilesTest, CancelSetBeforeStartAddsNothing) {
  write("a.txt", "x");
  FileList list;
  std::atomic<bool> cancel{true};
  long long count = 0;
  // With cancel already set, the walk still returns 0 but adds no entries and leaves the count at
  // zero.
  EXPECT_EQ(Common::getFileList(list, root_.string(), false, true, 0, &count, nullptr, &cancel), 0);
  EXPECT_EQ(list.getFileDataCount(), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(CommonFilesTest, SymlinkLoopListedOnceAndDanglingLinkSkipped) {
  fs::create_directory(path("dir"));
  write("dir/f", "abc");
  fs::create_directory_symlink(path("dir"), path("dir/link"));
  fs::create_symlink(path("missing"), path("dir/dangling"));
  fs::create_symlink(path("dir/f"), path("dir/filelink"));
  FileList list;
  ASSERT_EQ(Common::getFileList(list, root_.string(), false, true), 0);
  std::vector<std::string> got = names(list);
  std::sort(got.begin(), got.end());
  // The directory link back to dir is listed once as a folder and not followed again, and the
  // dangling link is left out. The file link counts as a file, so the size is 3 + 3 = 6.
  EXPECT_EQ(got, (std::vector<std::string>{"1 dir", "1 link", "2 f", "2 filelink"}));
  EXPECT_EQ(list.getFolderCount(), 2);
  EXPECT_EQ(list.getFileSize(), 6);

  long long size = 0, count = 0;
  // getDirSize and getFileCount agree with the walk: 6 bytes over two files.
  EXPECT_EQ(Common::getDirSize(size, root_.string()), 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(Common::getFileCount(count, root_.string()), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(CommonFilesTest, LinkToAnOutsideFolderIsWalked) {
  fs::create_directories(path("outside/sub"));
  write("outside/sub/x", "12");
  fs::create_directory(path("tree"));
  fs::create_directory_symlink(path("outside"), path("tree/out"));
  FileList list;
  ASSERT_EQ(Common::getFileList(list, path("tree"), false, true), 0);
  std::vector<std::string> got = names(list);
  // A link leading out of the walked tree is followed, and its entries keep paths through the link
  // rather than the target's own path.
  EXPECT_EQ(got, (std::vector<std::string>{"1 out", "1 sub", "2 x"}));
  EXPECT_EQ(list.getFileData(2)->getFilePath(), path("tree/out/sub/x"));
}

TEST_F(CommonFilesTest, WalkArguments) {
  write("file", "x");
  FileList list;
  // An empty path gives 1001 and a missing one 1004; a path to a plain file returns 0 with nothing
  // listed.
  EXPECT_EQ(Common::getFileList(list, "", false, true), 1001);
  EXPECT_EQ(Common::getFileList(list, path("nope"), false, true), 1004);
  EXPECT_EQ(Common::getFileList(list, path("file"), false, true), 0);  // not a folder
  EXPECT_EQ(list.getFileDataCount(), 0);

  ErrorInfo info;
  // With an ErrorInfo supplied, the failure is also recorded there with its code and function
  // name, and no login id.
  EXPECT_EQ(Common::getFileList(list, path("nope"), false, true, &info), 1004);
  EXPECT_EQ(info.getErrorCode(), 1004);
  EXPECT_EQ(info.getFunc(), "getFileList");
  EXPECT_FALSE(info.getLoginId().has_value());
}

TEST_F(CommonFilesTest, AttributesSizesAndCounts) {
  fs::create_directories(path("d/e"));
  write("d/one", "1");
  write("d/e/two", "22");
  write("d/.hidden", "333");
  S_FILE_ATTRIBUTE attribute;
  ASSERT_EQ(Common::getFileAttribute(attribute, path("d/e/two")), 0);
  EXPECT_FALSE(attribute.isDir);
  EXPECT_EQ(attribute.size, 2);
  ASSERT_EQ(Common::getFileAttribute(attribute, path("d")), 0);
  EXPECT_TRUE(attribute.isDir);
  EXPECT_EQ(attribute.size, 0);
  EXPECT_FALSE(attribute.hidden);
  EXPECT_EQ(Common::getFileAttribute(attribute, path("none")), 1004);
  EXPECT_EQ(Common::getFileAttribute(attribute, ""), 1001);

  long long size = 10;  // the helpers add to what the caller holds
  // 10 + 1 + 2 + 3 = 16: the sizes of one, e/two and .hidden are added to the caller's 10.
  EXPECT_EQ(Common::getSize(size, path("d")), 0);
  EXPECT_EQ(size, 16);  // dot-named files count here
  size = 0;
  EXPECT_EQ(Common::getFileSize(size, path("d/e/two")), 0);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(Common::getSize(size, path("none")), 1004);
  long long count = 0;
  // Three files under d, counting .hidden; the next call on a single file adds one more, giving 4.
  EXPECT_EQ(Common::getFileCount(count, path("d")), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Common::getFileCount(count, path("d/one")), 0);
  EXPECT_EQ(count, 4);

  EXPECT_TRUE(Common::isDir(path("d")));
  EXPECT_FALSE(Common::isDir(path("d/one")));
  EXPECT_FALSE(Common::isDir(path("none")));
  // A missing path gives 1201 from getDirSize, while getSize above gives 1004.
  EXPECT_EQ(Common::getDirSize(size, path("none")), 1201);
}

TEST_F(CommonFilesTest, ReadFileParts) {
  write("data", "0123456789");
  const struct {
    long long offset, length;
    std::string bytes;
  } cases[] = {
      {0, 4, "0123"}, {4, 4, "4567"}, {8, 4, "89"}, {10, 4, ""}, {20, 4, ""}, {0, 0, ""},
  };
  // Reads are clamped to the 10-byte file: offset 8 with length 4 yields only "89", and offsets at
  // or past the end succeed with no bytes.
  for (const auto& c : cases) {
    BinaryData binary;
    ASSERT_EQ(Common::readFile(binary, path("data"), c.offset, c.length), 0) << c.offset;
    EXPECT_EQ(std::string(binary.view()), c.bytes) << c.offset;
    EXPECT_EQ(binary.getSize(), c.bytes.size());
  }
  BinaryData binary;
  EXPECT_EQ(Common::readFile(binary, path("none"), 0, 4), 1004);
  EXPECT_EQ(Common::readFile(binary, "", 0, 4), 1001);
  // A negative offset gives 1001.
  EXPECT_EQ(Common::readFile(binary, path("data"), -1, 4), 1001);
}

// Opening a FIFO without a writer would block for ever; a device would be read without end.
TEST_F(CommonFilesTest, ReadFileRefusesWhatIsNotARegularFile) {
  // Three non-regular targets: a FIFO, a link to a character device and a link to the FIFO, so a
  // link is judged by what it points to.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", path("zeros"));
  fs::create_symlink(path("fifo"), path("linked-fifo"));
  for (const char* name : {"fifo", "zeros", "linked-fifo"}) {
    BinaryData binary;
    EXPECT_EQ(Common::readFile(binary, path(name), 0, 4), 1101) << name;
    S_FILE_ATTRIBUTE attribute;
    // getFileAttribute still succeeds on these and reports them as special.
    ASSERT_EQ(Common::getFileAttribute(attribute, path(name)), 0) << name;
    EXPECT_TRUE(attribute.special) << name;
  }
  write("data", "x");
  S_FILE_ATTRIBUTE attribute;
  ASSERT_EQ(Common::getFileAttribute(attribute, path("data")), 0);
  EXPECT_FALSE(attribute.special);
}

TEST_F(CommonFilesTest, WriteAndCopy) {
  BinaryData binary;
  // The embedded NUL checks that all 7 bytes are written, not just a C string.
  binary.setBinary(std::string("abc\0def", 7));
  ASSERT_EQ(Common::writeFile(path("w"), binary, "wb"), 0);
  // Mode "ab" appends, so the file holds the 7 bytes twice, 14 in all.
  ASSERT_EQ(Common::writeFile(path("w"), binary, "ab"), 0);
  EXPECT_EQ(read(path("w")), std::string("abc\0defabc\0def", 14));
  EXPECT_EQ(Common::writeFile(path("no/such/dir"), binary, "wb"), 1101);

  std::string big(200000, '\0');
  // A large, varied pattern, so any dropped or reordered block in the copy shows up in the
  // comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  write("big", big);
  write("old", "to be replaced by a longer and then shorter text");
  ASSERT_EQ(Common::copy(path("big"), path("copy")), 0);
  EXPECT_EQ(read(path("copy")), big);
  // Copying the 14-byte file over a longer one must truncate it, not leave the old tail.
  ASSERT_EQ(Common::copy(path("w"), path("old")), 0);
  EXPECT_EQ(read(path("old")), read(path("w")));  // truncated
  EXPECT_EQ(Common::copy(path("none"), path("x")), 1101);
  EXPECT_EQ(Common::copy(path("big"), path("no/such")), 1101);
  ASSERT_EQ(Common::copy(path("big"), path("big")), 0);
  EXPECT_EQ(read(path("big")), big) << "copying onto itself keeps the data";
}

TEST_F(CommonFilesTest, SetFileAttributeTimes) {
  write("t", "x");
  // The arguments are access time, then modification time, in seconds; distinct values show which
  // is which.
  ASSERT_EQ(Common::setFileAttribute(path("t"), 1000000000, 1234567890), 0);
  struct stat st;
  ASSERT_EQ(stat(path("t").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  S_FILE_ATTRIBUTE attribute;
  ASSERT_EQ(Common::getFileAttribute(attribute, path("t")), 0);
  EXPECT_EQ(attribute.mtime, 1234567890);
  EXPECT_EQ(attribute.atime, 1000000000);

  EXPECT_EQ(Common::setFileAttribute("", 1, 1), 1001);
  // A negative time gives 1001, while a missing file gives 1004.
  EXPECT_EQ(Common::setFileAttribute(path("t"), -1, 1), 1001);
  EXPECT_EQ(Common::setFileAttribute(path("none"), 1, 1), 1004);
}

}  // namespace
