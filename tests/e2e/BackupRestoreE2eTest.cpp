/*
 * End-to-end tests that start a TestServer and run the client against it inside a temporary root.
 * Each test backs up the folder "src", reads history details and restore points, then restores
 * into another folder and compares the trees. start() signs in, sets the destination, adds src and
 * sets a monthly schedule, so a test writes its files before calling start and then runs the
 * backup. Several tests pass fault rules to the server that drop, delay or refuse uploads, and
 * others spawn the binary directly so they can signal it. ScopedTimeouts shortens retry waits for
 * the whole test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "E2eSupport.h"
#include "foundation/Error.h"
#include "platform/Timeouts.h"
#include "schedule/AutobackupNextSchedule.h"

namespace {

const long long kBaseTime = 1700000000;                           // file times of the sample tree
const std::string kNfdName = "\xe3\x81\x8b\xe3\x82\x99-nfd.txt";  // "か" + combining mark
const std::string kNfcName = "\xe3\x81\x8c-nfd.txt";              // "が"

// The service keeps names in NFC (the client normalises every text it sends), so a name
// written in NFD locally comes back in NFC.
Tree asRestored(Tree tree) {
  // If the NFD name is present, its entry moves under the NFC key; a tree without it passes
  // through unchanged.
  auto it = tree.find(kNfdName);
  if (it != tree.end()) {
    tree[kNfcName] = it->second;
    tree.erase(kNfdName);
  }
  return tree;
}

// One test: a server, a client data directory and a folder to back up ("src").
// Starts tessara-cli with `stream` going to `path` and no signal blocked (the test runner
// may block some), for tests that signal or wait for the process themselves.
pid_t spawnCli(std::vector<std::string> argv, const std::string& path, FILE* stream) {
  pid_t pid = fork();
  if (pid == 0) {
    // Only the chosen stream is redirected to the file, before exec, so the new program inherits
    // the redirection.
    FILE* f = freopen(path.c_str(), "w", stream);
    (void)f;
    sigset_t none;
    sigemptyset(&none);
    // A blocked signal mask survives exec, so it is cleared here to let SIGTERM reach the child.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be the binary's path; 127 becomes the child's
    // exit status if exec fails.
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

class BackupRestoreE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = makeTempDir("tessara-e2e");
    ASSERT_FALSE(root_.empty());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    startDir_ = cwd;
    src_ = root_ + "/src";
    std::filesystem::create_directories(src_);
    // Retries wait a millisecond instead of five seconds.
    timeouts_ = std::make_unique<ScopedTimeouts>(std::chrono::milliseconds(1),
                                                 std::chrono::milliseconds(30000));
  }

  void TearDown() override {
    // Resets run in reverse order of creation: client, then server, then the timeouts.
    client_.reset();
    server_.reset();
    timeouts_.reset();
    ASSERT_EQ(chdir(startDir_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void start(const std::string& faults = "") {
    server_ = std::make_unique<TestServer>(root_, faults);
    ASSERT_TRUE(server_->ok()) << server_->error();
    client_ = std::make_unique<TestClient>(root_ + "/client", *server_);
    auto login = client_->run({"login", TestServer::kLogin, "--password-stdin"},
                              std::string(TestServer::kPassword) + "\n");
    ASSERT_EQ(login.exit, 0) << login.err;
    auto setup = client_->run({"setup", "--to-folder", "pc"});
    ASSERT_EQ(setup.exit, 0) << setup.err;
    ASSERT_EQ(client_->run({"folders", "add", src_}).exit, 0);
    ASSERT_EQ(client_->run({"schedule", "monthly", "1", "03:00"}).exit, 0);
  }

  // The sample tree: nested folders, an empty folder, a zero-byte file, files of exactly one
  // part and one byte more, Japanese names in NFC and NFD.
  void makeSampleTree() {
    // 2097152 bytes is 2 MiB. Adding i / 4096 to i * 7 keeps the byte pattern from repeating every
    // 256 bytes.
    std::string exact(2097152, '\0');
    for (std::size_t i = 0; i < exact.size(); ++i) exact[i] = static_cast<char>(i * 7 + i / 4096);
    std::string plusOne = exact + "Z";
    // The extra byte makes this file one byte longer than a part, and changing byte 100 keeps its
    // start different from the exact-size file.
    plusOne[100] = 'q';
    const std::map<std::string, std::string> files = {
        {"a.txt", "hello\n"},
        {"zero", ""},
        {"exact-2MiB.bin", exact},
        {"2MiB-plus-1.bin", plusOne},
        {"dir1/dir2/deep.txt", "deep\n"},
        {"日本語フォルダ/日本語.txt", "日本語の中身\n"},
        {kNfdName, "NFD name\n"},
    };
    // Files get times one second apart, starting at kBaseTime, in the map's sorted order.
    long long t = kBaseTime;
    for (const auto& [rel, bytes] : files) {
      writeFile(src_ + "/" + rel, bytes);
      setMtime(src_ + "/" + rel, t++);
    }
    // The empty folder is made separately, because no file creates it.
    std::filesystem::create_directories(src_ + "/dir1/empty-dir");
  }

  ProcessResult backup() { return client_->run({"backup", "run"}); }

  // status text by local path of history entry N (1 = newest).
  std::map<std::string, std::string> details(int n) {
    // Details lines are status, a tab, then the path. Paths under src become relative, and lines
    // without a tab are skipped; "完了\t<src>/a.txt" becomes key "a.txt" with value "完了".
    auto r = client_->run({"backup", "history", "--details", std::to_string(n)});
    EXPECT_EQ(r.exit, 0) << r.err;
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string path = line.substr(tab + 1);
      if (path.rfind(src_ + "/", 0) == 0) path = path.substr(src_.size() + 1);
      out[path] = line.substr(0, tab);
    }
    return out;
  }

  std::string newestPoint(const std::string& item) {
    auto r = client_->run({"restore", "points", item});
    EXPECT_EQ(r.exit, 0) << r.err;
    // The newest point starts the first line of the output, so the text up to the first space is
    // that point.
    return r.out.substr(0, r.out.find(' '));
  }

  ProcessResult restore(const std::string& point, const std::string& to) {
    return client_->run(
        {"restore", "run", "/pc/src", "--point", point, "--to", to, "--download-missing"});
  }

  std::string historyLine(int n) {
    auto r = client_->run({"backup", "history"});
    std::istringstream lines(r.out);
    std::string line;
    // Reads up to n lines and returns the last one read, so n = 1 gives the newest history line.
    for (int i = 0; i < n && std::getline(lines, line); ++i) {
    }
    return line;
  }

  std::string root_;
  std::string startDir_;
  std::string src_;
  std::unique_ptr<ScopedTimeouts> timeouts_;
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<TestClient> client_;
};

TEST_F(BackupRestoreE2eTest, FirstRunSendsEverythingAndRestoreReproducesTheTree) {
  makeSampleTree();
  start();
  auto run = backup();
  ASSERT_EQ(run.exit, 0) << run.err << run.out;

  auto sent = details(1);
  const Tree original = snapshot(src_);
  // Every file and folder of the tree appears in the details, and each one has status "完了".
  ASSERT_EQ(sent.size(), original.size());
  for (const auto& [path, status] : sent) EXPECT_EQ(status, "完了") << path;

  const std::string point = newestPoint("/pc/src");
  // A point is a fourteen-character text.
  ASSERT_EQ(point.size(), 14u);
  auto restored = restore(point, root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err;
  // The restored copy must match the source except that the NFD name comes back in NFC.
  EXPECT_EQ(compareTrees(asRestored(original), snapshot(root_ + "/restored/src"), true), "");
}

// Eight requests in flight each way: many small files in nested folders and files of several
// parts come back as they were, and the unchanged re-run sends nothing but its folders.
TEST_F(BackupRestoreE2eTest, EightInFlightBackUpAndRestoreTheTree) {
  makeSampleTree();
  // 5 MiB plus 3 bytes gives files of several parts with a short last part; appending the name
  // makes the two large files differ.
  std::string large(5 * 1048576 + 3, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 977);
  long long t = kBaseTime + 100;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 4; ++b) {
      const std::string folder = src_ + "/t" + std::to_string(a) + "/u" + std::to_string(b);
      for (int f = 0; f < 5; ++f) {
        const std::string path = folder + "/f" + std::to_string(f) + ".txt";
        // Each small file contains its own path, so no two files share content.
        writeFile(path, path + "\n");
        setMtime(path, t++);
      }
    }
  }
  for (const char* name : {"t0/large-1.bin", "t3/u2/large-2.bin"}) {
    writeFile(src_ + "/" + name, large + name);
    setMtime(src_ + "/" + name, t++);
  }
  start();
  // --parallel 8 sets the eight requests in flight that the test name refers to.
  auto run = client_->run({"--parallel", "8", "backup", "run"});
  ASSERT_EQ(run.exit, 0) << run.err << run.out;
  const Tree original = snapshot(src_);
  auto sent = details(1);
  ASSERT_EQ(sent.size(), original.size());
  for (const auto& [path, status] : sent) EXPECT_EQ(status, "完了") << path;

  auto again = client_->run({"--parallel", "8", "backup", "run"});
  ASSERT_EQ(again.exit, 0) << again.err << again.out;
  for (const auto& [path, status] : details(1)) {
    const auto local = original.find(path);
    ASSERT_NE(local, original.end()) << path;
    // On the unchanged re-run, folders are still listed as "完了" while every file is "差分なし".
    EXPECT_EQ(status, local->second.dir ? "完了" : "差分なし") << path;
  }

  auto restored =
      client_->run({"--parallel", "8", "restore", "run", "/pc/src", "--point",
                    newestPoint("/pc/src"), "--to", root_ + "/restored", "--download-missing"});
  ASSERT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(compareTrees(asRestored(original), snapshot(root_ + "/restored/src"), true), "");
}

TEST_F(BackupRestoreE2eTest, SecondRunSendsOnlyWhatChanged) {
  makeSampleTree();
  start();
  ASSERT_EQ(backup().exit, 0);

  writeFile(src_ + "/a.txt", "HELLO\n");  // same size, new bytes and time
  setMtime(src_ + "/a.txt", kBaseTime + 100);
  setMtime(src_ + "/zero", kBaseTime + 200);  // only the time
  writeFile(src_ + "/dir1/new.txt", "new\n");
  setMtime(src_ + "/dir1/new.txt", kBaseTime + 300);
  std::filesystem::remove(src_ + "/dir1/dir2/deep.txt");

  auto run = backup();
  ASSERT_EQ(run.exit, 0) << run.err;
  auto sent = details(1);
  EXPECT_EQ(sent["a.txt"], "完了");
  EXPECT_EQ(sent["zero"], "完了");
  EXPECT_EQ(sent["dir1/new.txt"], "完了");
  for (const char* unchanged :
       {"exact-2MiB.bin", "2MiB-plus-1.bin", "日本語フォルダ/日本語.txt", kNfdName.c_str()}) {
    EXPECT_EQ(sent[unchanged], "差分なし") << unchanged;
  }
  // A file deleted locally is not listed at all in the new run's details.
  EXPECT_EQ(sent.count("dir1/dir2/deep.txt"), 0u);

  auto restored = restore(newestPoint("/pc/src"), root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err;
  Tree actual = snapshot(root_ + "/restored/src");
  // The service keeps what an earlier run sent; a file deleted locally may come back.
  actual.erase("dir1/dir2/deep.txt");
  EXPECT_EQ(compareTrees(asRestored(snapshot(src_)), actual, true), "");
}

TEST_F(BackupRestoreE2eTest, BackToBackRunsKeepTheirOwnDetailLists) {
  writeFile(src_ + "/a.txt", "a\n");
  writeFile(src_ + "/sub/b.txt", "b\n");
  start();
  // Usually within one second: the runs must still get ids of their own.
  ASSERT_EQ(backup().exit, 0);
  ASSERT_EQ(backup().exit, 0);
  // details(1) is the newest run and details(2) the run before it.
  auto second = details(1);
  auto first = details(2);
  EXPECT_EQ(second["a.txt"], "差分なし");
  EXPECT_EQ(second["sub/b.txt"], "差分なし");
  EXPECT_EQ(first["a.txt"], "完了");
  EXPECT_EQ(first["sub/b.txt"], "完了");
}

TEST_F(BackupRestoreE2eTest, ForbiddenCharacterInAFolderNameGives8028) {
  writeFile(src_ + "/ok.txt", "fine\n");
  writeFile(src_ + "/bad:name/inside.txt", "skipped\n");
  start();
  auto run = backup();
  EXPECT_NE(run.exit, 0);
  EXPECT_NE(run.err.find(Error::getErrorMessage(8028)), std::string::npos) << run.err << run.out;
  // The run fails with the code's message, and its history line carries the forbidden-character
  // marker; the folder with ':' cannot be restored.
  EXPECT_NE(historyLine(1).find("(禁止文字検出)"), std::string::npos) << historyLine(1);

  auto restored = restore(newestPoint("/pc/src"), root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err;
  const Tree actual = snapshot(root_ + "/restored/src");
  EXPECT_EQ(actual.count("ok.txt"), 1u);
  EXPECT_EQ(actual.count("bad:name"), 0u);
}

TEST_F(BackupRestoreE2eTest, ForbiddenCharacterInAFileNameLeavesOnlyThatFileOut) {
  writeFile(src_ + "/a.txt", "a\n");
  writeFile(src_ + "/bad:name.txt", "refused\n");
  writeFile(src_ + "/sub/deep.txt", "deep\n");
  writeFile(src_ + "/zz.txt", "zz\n");
  start();
  auto run = backup();
  EXPECT_NE(run.exit, 0);
  EXPECT_NE(run.err.find(Error::getErrorMessage(8028)), std::string::npos) << run.err << run.out;
  EXPECT_NE(historyLine(1).find("未完了(禁止文字検出)"), std::string::npos) << historyLine(1);
  // Only the file with ':' is marked "未実行"; the other files, including one in a subfolder and one
  // sorted after it, are still sent and restored.
  EXPECT_EQ(details(1)["bad:name.txt"], "未実行");

  auto restored = restore(newestPoint("/pc/src"), root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err;
  Tree expected = snapshot(src_);
  expected.erase("bad:name.txt");
  EXPECT_EQ(compareTrees(expected, snapshot(root_ + "/restored/src"), true), "");
}

// What can be backed up can be restored: a name of 250 bytes (its temporary name would pass
// 255), a relative path past 1024 bytes.
TEST_F(BackupRestoreE2eTest, LongNamesAndDeepPathsComeBack) {
  // The 250-byte name fits within 255, and six 200-byte folders make a relative path longer than
  // 1024 bytes.
  const std::string longName = std::string(250, 'n');
  std::string deep;
  for (int i = 0; i < 6; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  writeFile(src_ + "/" + longName, "long name\n");
  writeFile(src_ + "/" + deep + "deep.txt", "deep\n");
  writeFile(src_ + "/z.txt", "after\n");
  start();
  auto run = backup();
  ASSERT_EQ(run.exit, 0) << run.err << run.out;

  auto restored = restore(newestPoint("/pc/src"), root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err << restored.out;
  EXPECT_EQ(compareTrees(snapshot(src_), snapshot(root_ + "/restored/src"), true), "");
}

TEST_F(BackupRestoreE2eTest, FileNamesWithPunctuationAreBackedUpAndRestoredByteForByte) {
  const char* const names[] = {"notes, 2024.txt",
                               "a;b",
                               "star*",
                               "why?",
                               "say \"hi\"",
                               "<angle>",
                               "pipe|",
                               "back\\slash",
                               "all ,;*?\"<>|\\ in one"};
  long long t = kBaseTime;
  for (const char* name : names) {
    writeFile(src_ + "/" + name, std::string("content of ") + name);
    setMtime(src_ + "/" + name, t++);
  }
  writeFile(src_ + "/sub/a, b.txt", "below\n");
  setMtime(src_ + "/sub/a, b.txt", t);
  start();
  auto run = backup();
  ASSERT_EQ(run.exit, 0) << run.err << run.out;
  for (const auto& [path, status] : details(1)) EXPECT_EQ(status, "完了") << path;

  auto restored = restore(newestPoint("/pc/src"), root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(compareTrees(snapshot(src_), snapshot(root_ + "/restored/src"), true), "");
}

TEST_F(BackupRestoreE2eTest, QuotaRefusalOnAPartLeavesTheRunNotCompletedForSpace) {
  makeSampleTree();
  // The fault rule has the server refuse an upload with status 409; the run fails and history
  // shows "未完了(容量不足)".
  start("POST /service/orb/autobackup/*/upload 3 status 409 13\n");
  auto run = backup();
  EXPECT_NE(run.exit, 0);
  EXPECT_NE(historyLine(1).find("未完了(容量不足)"), std::string::npos) << historyLine(1);
}

TEST_F(BackupRestoreE2eTest, CommunicationFailureOnTwoAttemptsOfAPartStillCompletes) {
  makeSampleTree();
  // Two upload attempts are dropped, yet retries still complete the run; the one-millisecond retry
  // wait from SetUp keeps this fast.
  start(
      "POST /service/orb/autobackup/*/upload 2 drop\n"
      "POST /service/orb/autobackup/*/upload 3 drop\n");
  auto run = backup();
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(historyLine(1).find("完了"), std::string::npos);
  auto restored = restore(newestPoint("/pc/src"), root_ + "/restored");
  ASSERT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(compareTrees(asRestored(snapshot(src_)), snapshot(root_ + "/restored/src"), true), "");
}

TEST_F(BackupRestoreE2eTest, DaemonRecordsMissedRunsAtStartAndStopsOnSigterm) {
  writeFile(src_ + "/a.txt", "a\n");
  start();
  // The schedule saved when the timing was set says a run was due long ago.
  std::string accountId;
  {
    // The account file's first line is the account id.
    std::ifstream in(client_->dataDir() + "/ORBCliAccount.dat");
    std::getline(in, accountId);
  }
  AutobackupNextSchedule schedule(accountId, client_->dataDir());
  ASSERT_EQ(schedule.load(), 0);
  ASSERT_EQ(schedule.getBackupFolderDataCount(), 1);
  // Moving the next run to a time long past makes the daemon find a missed run when it starts.
  schedule.setBackupTimingYear(2020);
  schedule.setBackupTimingMonth(1);
  schedule.setBackupTimingDay(1);
  ASSERT_EQ(schedule.save(), 0);

  std::vector<std::string> argv = {TESSARA_CLI_BINARY, "--no-keyring"};
  // The client's global arguments make the spawned binary use the same data directory as
  // client_->run.
  for (const auto& a : client_->globalArgs()) argv.push_back(a);
  argv.push_back("daemon");
  const std::string out = root_ + "/daemon.out";
  pid_t pid = spawnCli(argv, out, stdout);
  ASSERT_GT(pid, 0);
  std::string text;
  // Polls the output file for up to 30 seconds (600 × 50 ms) until the daemon reports that it is
  // running.
  for (int i = 0; i < 600 && text.find("daemon running") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(out);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A second owner of the data directory is refused while the daemon runs.
  auto second = client_->run({"hidden", "off"});
  EXPECT_EQ(second.err, std::string(Error::getErrorMessage(9007)) + "\n");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  // After SIGTERM the daemon exits 0, having printed the message for 8022, and the newest history
  // line records the missed run as "未実行" for src.
  EXPECT_NE(text.find(Error::getErrorMessage(8022)), std::string::npos) << text;
  const std::string missed = historyLine(1);
  EXPECT_NE(missed.find("未実行"), std::string::npos) << missed;
  EXPECT_NE(missed.find(src_), std::string::npos) << missed;
}

TEST_F(BackupRestoreE2eTest, CancelFromAnotherProcessEndsTheRunInterrupted) {
  for (int i = 0; i < 20; ++i) writeFile(src_ + "/f" + std::to_string(i) + ".txt", "x\n");
  // Slow parts keep the run going while the test asks for the cancel.
  start("POST /service/orb/autobackup/*/upload * delay 300\n");
  std::vector<std::string> argv = {TESSARA_CLI_BINARY, "--no-keyring"};
  for (const auto& a : client_->globalArgs()) argv.push_back(a);
  argv.push_back("backup");
  argv.push_back("run");
  ProcessResult result;
  // runProcess waits for the program to finish, so the run goes on its own thread while status is
  // polled for the running backup.
  std::thread runner([&] { result = runProcess(argv, "", ""); });
  std::string status;
  for (int i = 0; i < 600 && status.find("running backup") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = client_->run({"status"}).out;
  }
  auto cancel = client_->run({"backup", "cancel"});
  runner.join();
  EXPECT_EQ(cancel.exit, 0) << cancel.err;
  // The cancelled run exits 1 with exactly the interrupted text on standard error, and history
  // records the same text.
  EXPECT_EQ(result.exit, 1) << result.out << result.err;
  EXPECT_EQ(result.err, "未完了(中断)\n");
  EXPECT_NE(historyLine(1).find("未完了(中断)"), std::string::npos) << historyLine(1);
  // Nothing runs any more, and the data directory is free again.
  EXPECT_EQ(client_->run({"hidden", "off"}).exit, 0);
}

TEST_F(BackupRestoreE2eTest, SigtermEndsABackupRunWhoseRequestTheServiceHolds) {
  writeFile(src_ + "/a.txt", "a\n");
  // The part's answer is held far longer than the read timeout.
  start("POST /service/orb/autobackup/*/upload * delay 600000\n");
  std::vector<std::string> argv = {TESSARA_CLI_BINARY, "--no-keyring"};
  for (const auto& a : client_->globalArgs()) argv.push_back(a);
  argv.push_back("backup");
  argv.push_back("run");
  const std::string err = root_ + "/run.err";
  pid_t pid = spawnCli(argv, err, stderr);
  ASSERT_GT(pid, 0);
  std::string status;
  for (int i = 0; i < 600 && status.find("running backup") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = client_->run({"status"}).out;
  }
  // One small file: by now its part waits on the held answer.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  kill(pid, SIGTERM);
  int waitStatus = 0;
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {  // 15 s: "a few seconds" with room for a slow host
    ended = waitpid(pid, &waitStatus, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A process still alive after the wait is killed and reaped, so no child outlives the test, and
  // the test then fails.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &waitStatus, 0);
  }
  ASSERT_TRUE(ended) << "still running 15 s after SIGTERM";
  // The run ends as a cancel does: exit 1, with only the interrupted text on standard error.
  EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 1);
  std::ifstream errIn(err);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(errIn), {}), "未完了(中断)\n");
  EXPECT_NE(historyLine(1).find("未完了(中断)"), std::string::npos) << historyLine(1);
  EXPECT_EQ(client_->run({"hidden", "off"}).exit, 0);  // the data directory is free again
}

TEST_F(BackupRestoreE2eTest, TheBinarySignsInAndAnswersInJson) {
  // The steps of start() are done by hand here so that each command goes through runBinary.
  server_ = std::make_unique<TestServer>(root_);
  ASSERT_TRUE(server_->ok()) << server_->error();
  client_ = std::make_unique<TestClient>(root_ + "/client", *server_);
  auto wrong = client_->runBinary({"login", TestServer::kLogin, "--password-stdin"}, "nope\n");
  EXPECT_EQ(wrong.exit, 1);
  EXPECT_EQ(wrong.err, std::string(Error::getErrorMessage(8002)) + "\n");
  auto login = client_->runBinary({"--json", "login", TestServer::kLogin, "--password-stdin"},
                                  std::string(TestServer::kPassword) + "\n");
  ASSERT_EQ(login.exit, 0) << login.err;
  EXPECT_EQ(login.out.rfind("{\"ok\":true,\"code\":0,\"loginId\":\"demo\"", 0), 0u) << login.out;
  // A destination name containing ':' is refused with its code, and "pc" is then accepted.
  auto setup = client_->runBinary({"setup", "--to-folder", "bad:name"});
  EXPECT_EQ(setup.err, std::string(Error::getErrorMessage(8011)) + "\n");
  EXPECT_EQ(client_->runBinary({"setup", "--to-folder", "pc"}).exit, 0);
  EXPECT_EQ(client_->runBinary({"--help"}).exit, 0);
}

}  // namespace
