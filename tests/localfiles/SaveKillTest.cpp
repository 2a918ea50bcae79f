// A save killed at any moment leaves a file that loads with one complete content: the last
// one saved, or the one being written. Never a mix, never nothing once a save has finished.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "history/Local.h"
#include "records/HistoryList.h"
#include "settings/LoginSettings.h"

namespace {

// Contents of version k: sizes change from one version to the next.
std::string username(std::int64_t k) { return "user" + std::to_string(k); }
std::string password(std::int64_t k) {
  return "pw" + std::to_string(k) + std::string(static_cast<std::size_t>(k % 300), 'x');
}
int historyEntries(std::int64_t k) { return static_cast<int>(k % 40) + 1; }

[[noreturn]] void saveForever(int reportFd, std::int64_t k) {
  for (;; ++k) {
    LoginSettings settings;
    settings.setUsername(username(k));
    settings.setPassword(password(k));
    HistoryList runs;
    for (int i = 0; i < historyEntries(k); ++i) {
      HistoryData run;
      run.setClientAutobackupId(std::to_string(k) + ":" + std::to_string(i));
      run.setFromFolder(std::string(static_cast<std::size_t>((k + i) % 200), 'f'));
      runs.addHistoryData(run, HistoryList::kAtTail);
    }
    if (settings.save() != 0 || Local::saveBackupHistoryList(runs, "", "acc") != 0) _exit(2);
    // Both files now hold version k.
    if (::write(reportFd, &k, sizeof k) != static_cast<ssize_t>(sizeof k)) _exit(3);
  }
}

// The version the login file holds; -1 when there is none; -2 when it is not one version.
std::int64_t loadedSettingsVersion() {
  LoginSettings settings;
  if (settings.load() != 0) return -2;
  if (settings.getUsername().empty()) return -1;
  const std::int64_t k = std::stoll(settings.getUsername().substr(4));
  return settings.getUsername() == username(k) && settings.getPassword() == password(k) ? k : -2;
}

std::int64_t loadedHistoryVersion() {
  HistoryList runs;
  if (Local::getBackupHistoryList(runs, "", "acc", -1, -1) != 0) return -2;
  if (runs.getHistoryDataCount() == 0) return -1;
  const std::string& first = runs.getHistoryData(0)->getClientAutobackupId();
  const std::int64_t k = std::stoll(first.substr(0, first.find(':')));
  if (runs.getHistoryDataCount() != historyEntries(k)) return -2;
  for (int i = 0; i < runs.getHistoryDataCount(); ++i) {
    const HistoryData& run = *runs.getHistoryData(i);
    if (run.getClientAutobackupId() != std::to_string(k) + ":" + std::to_string(i) ||
        run.getFromFolder().size() != static_cast<std::size_t>((k + i) % 200)) {
      return -2;
    }
  }
  return k;
}

TEST(SaveKillTest, KilledSavesLeaveOneCompleteContent) {
  char pattern[] = "/tmp/tessara-savekill-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);

  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> delayUs(0, 60000);
  const auto start = std::chrono::steady_clock::now();
  std::int64_t settingsHeld = -1;  // what the files held before this round
  std::int64_t historyHeld = -1;
  int rounds = 0;
  int completedSaves = 0;
  for (; rounds < 250; ++rounds) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(15)) break;
    const std::int64_t first = (rounds + 1) * std::int64_t{1000000};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      saveForever(fds[1], first);
    }
    ::close(fds[1]);
    ::usleep(static_cast<useconds_t>(delayUs(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own: " << status;

    std::int64_t lastDone = -1;
    std::int64_t k = 0;
    while (::read(fds[0], &k, sizeof k) == static_cast<ssize_t>(sizeof k)) {
      lastDone = k;
      ++completedSaves;
    }
    ::close(fds[0]);

    // Either the last finished version or the one that was being written.
    const std::int64_t settingsBefore = lastDone >= 0 ? lastDone : settingsHeld;
    const std::int64_t historyBefore = lastDone >= 0 ? lastDone : historyHeld;
    const std::int64_t inProgress = lastDone >= 0 ? lastDone + 1 : first;
    const std::int64_t settings = loadedSettingsVersion();
    const std::int64_t history = loadedHistoryVersion();
    ASSERT_TRUE(settings == settingsBefore || settings == inProgress)
        << "round " << rounds << ": login file holds " << settings << ", expected "
        << settingsBefore << " or " << inProgress;
    ASSERT_TRUE(history == historyBefore || history == inProgress)
        << "round " << rounds << ": history holds " << history << ", expected " << historyBefore
        << " or " << inProgress;
    settingsHeld = settings;
    historyHeld = history;
  }
  RecordProperty("rounds", rounds);
  RecordProperty("completedSaves", completedSaves);
  EXPECT_GE(rounds, 50);
  EXPECT_GT(completedSaves, 0);  // some kills landed after finished saves, not only before

  EXPECT_EQ(::chdir(cwd), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
