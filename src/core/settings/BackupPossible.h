#pragma once
#include <string>
#include <string_view>

class BackupSettings;

// Whether a local folder may become a backup folder (and whether a dropped path may be
// uploaded): the rules behind the desktop's `checkBackupPossible:backupSettings:`, shared with
// the command line. Pure: reads no file system.
class BackupPossible {
 public:
  // Codes, first that applies:
  //   1001  path empty or not absolute
  //   9010  path longer than 1023 characters (callers show 9011 for a backup folder, 9012 for
  //   upload) 8020  path lies inside a registered backup folder 8021  path is a registered backup
  //   folder 8014  "/" or a system location (/proc, /sys, /dev, /run, /boot, /bin, /sbin, /lib,
  //         /lib32, /lib64, /libx32, /usr except /usr/local)
  //   8015  installed programs (/opt, /usr/local, /snap, /var/lib/flatpak); a warning
  //   8016  /home itself, or under /home outside homeDir; a warning
  //   8014  last component starts with "." or holds one of \ / : , ; * ? " < > |
  //   0     otherwise
  // Locations match whole path components (/usr matches /usr and /usr/x, never /usrdata).
  // The path is taken lexically: repeated "/", "." and ".." are resolved and a trailing "/"
  // dropped before matching (symbolic links are not followed). The registered folders are
  // consulted only when settings are given and set up. homeDir is the user's home directory.
  static int checkBackupPossible(std::string_view path, const BackupSettings* settings,
                                 std::string_view homeDir);
  // The same with the home directory of the process's user ($HOME, else the password entry).
  static int checkBackupPossible(std::string_view path, const BackupSettings* settings);

  // 8015 and 8016 are questions for a backup folder: the user may take the folder all the same.
  static bool isQuestion(int code) { return code == 8015 || code == 8016; }
  // The code a backup-folder choice shows for a refusal of checkBackupPossible: 8014 becomes
  // 8027 (choose again; not logged), 9010 becomes 9011; any other code stays.
  static int backupFolderRefusal(int code);
  // Whether a refusal shown for a backup folder is logged (all but 8027).
  static bool isRefusalLogged(int shownCode) { return shownCode != 8027; }

  // "/a//b/./c/../d/" -> "/a/b/d"; ".." at the root stays at the root. Absolute paths only.
  static std::string normalise(std::string_view path);
  // True when path is prefix or lies below it, by whole components (both normalised).
  static bool isAtOrBelow(std::string_view path, std::string_view prefix);
};
