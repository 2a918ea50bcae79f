/*
 * Tests BackupPossible::checkBackupPossible, which maps a candidate backup folder to a code: 0
 * when allowed, otherwise a refusal or question code chosen from the path, the user's home and,
 * optionally, the backup settings. The tests fix the order of checks: path length comes before
 * everything else, and registered backup folders come before the location rules. They also cover
 * normalise, the length limit shared with UploadDropCheck::checkPath, and the mapping from checked
 * codes to shown codes.
 */
#include "settings/BackupPossible.h"
#include "settings/UploadDropCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "records/BackupFolderData.h"
#include "settings/BackupSettings.h"

namespace {

// Most cases use this home, so paths inside it count as the user's own.
constexpr const char* kHome = "/home/alice";

// Builds settings with the given timing and folders, and each folder must be added with result 0.
// A timing of the char value 0 is the case the later test treats as not set up.
BackupSettings settingsWith(std::initializer_list<const char*> folders, char timing = '1') {
  BackupSettings settings("", "");
  settings.setBackupTiming(timing);
  for (const char* path : folders) {
    BackupFolderData folder;
    folder.setFolderPath(path);
    EXPECT_EQ(settings.addBackupFolderData(folder), 0);
  }
  return settings;
}

// Matching is by whole path components: /usrdata and /library pass, while /usr/localx falls back
// to /usr's 8014. A path that leaves home through ".." is judged after resolving it, and a hidden
// component or any listed punctuation character gives 8014 even inside home.
TEST(BackupPossible, LocationTable) {
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"/", 8014},
      {"/proc", 8014},
      {"/sys/kernel", 8014},
      {"/dev/shm/x", 8014},
      {"/run/user/1000", 8014},
      {"/boot", 8014},
      {"/bin", 8014},
      {"/sbin/x", 8014},
      {"/lib", 8014},
      {"/lib32/a", 8014},
      {"/lib64", 8014},
      {"/libx32", 8014},
      {"/usr", 8014},
      {"/usr/share/doc", 8014},
      {"/usrdata", 0},
      {"/library", 0},
      {"/procedures", 0},
      {"/usr/local", 8015},
      {"/usr/local/x", 8015},
      {"/usr/localx", 8014},  // under /usr, but not /usr/local
      {"/opt", 8015},
      {"/opt/app/data", 8015},
      {"/optical", 0},
      {"/snap/x", 8015},
      {"/var/lib/flatpak", 8015},
      {"/var/lib/flatpak/app", 8015},
      {"/var/lib/flatpakx", 0},
      {"/var/lib", 0},
      {"/home", 8016},
      {"/home/other", 8016},
      {"/home/other/Documents", 8016},
      {"/home/alicex", 8016},  // not inside /home/alice
      {"/home/alice", 0},
      {"/home/alice/Documents", 0},
      {"/home/alice/Documents/", 0},
      {"/home/alice/../bob/Documents", 8016},
      {"/home//alice/./Pictures", 0},
      {"/srv/data", 0},
      {"/mnt/usb", 0},
      {"/home/alice/.config", 8014},
      {"/srv/.hidden", 8014},
      {"/home/alice/a:b", 8014},
      {"/home/alice/a,b", 8014},
      {"/home/alice/a;b", 8014},
      {"/home/alice/a*b", 8014},
      {"/home/alice/a?b", 8014},
      {"/home/alice/a\"b", 8014},
      {"/home/alice/a<b", 8014},
      {"/home/alice/a>b", 8014},
      {"/home/alice/a|b", 8014},
      {"/home/alice/a\\b", 8014},
      {"/home/alice/a.b", 0},
      {"/home/alice/写真", 0},
      {"", 1001},
      {"relative/path", 1001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackupPossible::checkBackupPossible(c.path, nullptr, kHome), c.code) << c.path;
  }
}

// If home is not under /home, as with /root or an empty home, all of /home counts as other users'
// (8016). A trailing slash on home still matches paths inside it.
TEST(BackupPossible, HomeOutsideHomeMakesAllOfHomeOthers) {
  EXPECT_EQ(BackupPossible::checkBackupPossible("/home/alice", nullptr, "/root"), 8016);
  EXPECT_EQ(BackupPossible::checkBackupPossible("/root/data", nullptr, "/root"), 0);
  EXPECT_EQ(BackupPossible::checkBackupPossible("/home/alice", nullptr, ""), 8016);
  EXPECT_EQ(BackupPossible::checkBackupPossible("/home/alice/x", nullptr, "/home/alice/"), 0);
}

TEST(BackupPossible, LengthLimit) {
  const std::string base = "/home/alice/";
  // The limit is 1023: 12 base bytes plus 1011 ASCII characters passes, and one more character
  // gives 9010.
  const std::string at1023 = base + std::string(1023 - base.size(), 'a');
  EXPECT_EQ(BackupPossible::checkBackupPossible(at1023, nullptr, kHome), 0);
  EXPECT_EQ(BackupPossible::checkBackupPossible(at1023 + "a", nullptr, kHome), 9010);
  // Characters are counted, as the messages say: three bytes each for Japanese.
  const struct {
    std::string path;
    int code;
  } counted[] = {
      {base + "写" + std::string(405, 'a'), 0},  // 418 characters, 420 bytes
      {[&] {
         std::string p = base;
         for (int i = 0; i < 406; ++i) p += i % 80 == 79 ? "/" : "写";
         return p;
       }(),
       0},  // 418 characters, 1,230 bytes
      {base +
           [] {
             std::string p;
             for (int i = 0; i < 1011; ++i) p += "写";
             return p;
           }(),
       0},  // 1,023 characters
      {base +
           [] {
             std::string p;
             for (int i = 0; i < 1012; ++i) p += "写";
             return p;
           }(),
       9010},  // 1,024 characters
  };
  for (const auto& c : counted) {
    EXPECT_EQ(BackupPossible::checkBackupPossible(c.path, nullptr, kHome), c.code) << c.path.size();
    // UploadDropCheck::checkPath applies the same character limit but reports 9012 instead.
    EXPECT_EQ(UploadDropCheck::checkPath(c.path, kHome), c.code ? 9012 : 0) << c.path.size();
  }
  // Length comes before everything else, even a system location.
  EXPECT_EQ(BackupPossible::checkBackupPossible("/usr/" + std::string(1100, 'a'), nullptr, kHome),
            9010);
}

TEST(BackupPossible, RegisteredFolders) {
  const BackupSettings settings = settingsWith({"/home/alice/Documents", "/srv/data"});
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"/home/alice/Documents", 8021},
      {"/home/alice/Documents/", 8021},
      {"/home/alice/Documents/sub", 8020},
      {"/home/alice/Documents2", 0},
      {"/home/alice", 0},  // a parent of a backup folder is not refused here
      {"/srv/data/x/y", 8020},
      {"/srv/data", 8021},
      {"/srv/database", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackupPossible::checkBackupPossible(c.path, &settings, kHome), c.code) << c.path;
  }
  // Registered folders come before the location rules.
  const BackupSettings odd = settingsWith({"/opt/data"});
  EXPECT_EQ(BackupPossible::checkBackupPossible("/opt/data/x", &odd, kHome), 8020);
  // The first matching folder decides.
  const BackupSettings nested = settingsWith({"/srv/a/b", "/srv/a"});
  EXPECT_EQ(BackupPossible::checkBackupPossible("/srv/a/b", &nested, kHome), 8021);
  EXPECT_EQ(BackupPossible::checkBackupPossible("/srv/a/b/c", &nested, kHome), 8020);
  // Settings that are not set up are not consulted.
  const BackupSettings notSetUp = settingsWith({"/srv/data"}, 0);
  EXPECT_EQ(BackupPossible::checkBackupPossible("/srv/data", &notSetUp, kHome), 0);
}

TEST(BackupPossible, Normalise) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/", "/"},
               {"//", "/"},
               {"/a/b/", "/a/b"},
               {"/a//b/./c", "/a/b/c"},
               {"/a/b/../c", "/a/c"},
               {"/../..", "/"},
               {"/a/..", "/"}};
  for (const auto& c : cases) EXPECT_EQ(BackupPossible::normalise(c.in), c.out) << c.in;
}

TEST(BackupPossible, BackupFolderRefusals) {
  struct Case {
    int checked;
    int shown;
    bool question;
    bool logged;
  } cases[] = {{8014, 8027, false, false}, {9010, 9011, false, true}, {8020, 8020, false, true},
               {8021, 8021, false, true},  {8015, 8015, true, true},  {8016, 8016, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(BackupPossible::backupFolderRefusal(c.checked), c.shown) << c.checked;
    EXPECT_EQ(BackupPossible::isQuestion(c.checked), c.question) << c.checked;
    EXPECT_EQ(BackupPossible::isRefusalLogged(c.shown), c.logged) << c.checked;
  }
}

}  // namespace
