#pragma once
#include <filesystem>
#include <optional>
#include <string>

// The per-user XDG autostart entry that starts the desktop program at login, so that the
// automatic backups run: "$XDG_CONFIG_HOME/autostart/tessara.desktop" (never a system-wide
// one). Its presence is the "start at login" setting; its Exec line runs
// "<program> --autostart". Called on the main thread; each call is a few small file operations.
class AutostartEntry {
 public:
  static constexpr const char* kFileName = "tessara.desktop";
  static constexpr const char* kArgument = "--autostart";

  // configHome: the user's configuration directory (absolute); programPath: the absolute path
  // of the running program.
  AutostartEntry(std::filesystem::path configHome, std::string programPath);

  // $XDG_CONFIG_HOME when absolute, else $HOME/.config; nullopt without an absolute HOME.
  static std::optional<std::filesystem::path> userConfigHome();

  std::filesystem::path path() const;
  bool exists() const;

  // Creates (or replaces) the entry, and the autostart directory if needed. The file is written
  // beside the entry, synced and renamed over it. 0; 1106 for a program path that an entry
  // cannot name (not absolute, or holding a line break); 1203 the directory cannot be made;
  // 1101/1103/1105 creating, writing or renaming the file failed.
  int write() const;
  // 0 when the entry is gone (also when there was none); 1104 when it cannot be deleted.
  int remove() const;
  // At start: an existing entry whose Exec line is not this program's is written anew, so a
  // moved program still starts. No entry: nothing (the user switched it off). Codes of write().
  int refresh() const;

  // The entry's text for a program path.
  static std::string contents(const std::string& programPath);
  // The program path as one argument of an Exec line: quoted when it holds a reserved
  // character, with the Desktop Entry escapes ("%" doubled, "\" "\"" "`" "$" escaped).
  static std::string execArgument(const std::string& programPath);

 private:
  std::filesystem::path configHome_;
  std::string programPath_;
};
