/*
 * Writes, checks and deletes the per-user autostart entry that starts the program with its
 * autostart argument. contents builds the entry text and uses execArgument to turn the program
 * path into one Exec argument. write puts that text in a temporary file beside the entry and
 * renames it over the entry, so a reader sees either the old entry or the whole new one. refresh
 * rewrites only when the file on disk differs from what contents would produce now. TemporaryFile
 * removes a half-made file on each failure after it is created.
 */
#include "settings/AutostartEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "platform/FileWriting.h"

namespace {

// Closes the descriptor and, unless released, removes the temporary file it was made for.
class TemporaryFile {
 public:
  // mkstemp replaces the trailing XXXXXX in place, so the pattern is kept in a modifiable string;
  // on failure the path is cleared so the destructor unlinks nothing.
  explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
    fd_ = ::mkstemp(path_.data());
    if (fd_ < 0) path_.clear();
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The descriptor is marked closed before the close call, so the destructor never closes it a
  // second time, whatever the result.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  // Called once the rename succeeded: the path now names the entry itself, which the destructor
  // must not unlink.
  void release() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

// The NUL is kept in the search set by building the string with an explicit length of three.
bool nameable(const std::string& programPath) {
  return !programPath.empty() && programPath[0] == '/' &&
         programPath.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path configHome, std::string programPath)
    : configHome_(std::move(configHome)), programPath_(std::move(programPath)) {}

std::optional<std::filesystem::path> AutostartEntry::userConfigHome() {
  // Relative values are invalid by the XDG base directory rules and are ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".config";
  }
  return std::nullopt;
}

std::filesystem::path AutostartEntry::path() const { return configHome_ / "autostart" / kFileName; }

bool AutostartEntry::exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path(), ec);
}

// Example: "/a%b" holds no reserved character and becomes "/a%%b" unquoted; "/my app" holds a
// space and becomes "\"/my app\"". A backslash is escaped to two inside quotes, then doubled again
// below, giving four in the file.
std::string AutostartEntry::execArgument(const std::string& programPath) {
  // Reserved characters of the Desktop Entry Exec key.
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string escaped;
  bool quote = false;
  for (const char c : programPath) {
    if (kReserved.find(c) != std::string::npos) quote = true;
    if (c == '%') {
      escaped += "%%";
    } else if (c == '"' || c == '`' || c == '$' || c == '\\') {
      escaped += '\\';
      escaped += c;
    } else {
      escaped += c;
    }
  }
  if (quote) escaped = '"' + escaped + '"';
  // The Exec value is a string value too, whose own escape doubles each backslash.
  std::string value;
  for (const char c : escaped) {
    value += c;
    if (c == '\\') value += '\\';
  }
  return value;
}

std::string AutostartEntry::contents(const std::string& programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=tessara\n"
         "Comment=Runs the automatic backups of tessara\n"
         "Comment[ja]=tessara の自動バックアップを実行します\n"
         "Exec=" +
         execArgument(programPath) + " " + kArgument +
         "\n"
         "Icon=tessara\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

int AutostartEntry::write() const {
  if (!nameable(programPath_)) {
    Log::writeErrorLog(__FILE__, "AutostartEntry::write", __LINE__,
                       "program path cannot be named in an entry", programPath_.c_str());
    return Code::kFileName;
  }
  std::error_code ec;
  std::filesystem::create_directories(path().parent_path(), ec);
  if (ec) {
    Log::writeErrorLog(__FILE__, "AutostartEntry::write", __LINE__, "cannot make directory",
                       path().parent_path().c_str());
    return Code::kDirCreate;
  }
  // A dot name: autostart readers only look at "*.desktop".
  TemporaryFile temporary((path().parent_path() / ".tessara.desktop.XXXXXX").string());
  if (temporary.fd() < 0) {
    Log::writeErrorLog(__FILE__, "AutostartEntry::write", __LINE__, "cannot create",
                       path().c_str());
    return Code::kFileOpen;
  }
  // mkstemp creates the file readable by its owner only, so fchmod sets the usual entry mode;
  // fsync comes before the rename so the new name never points at unwritten contents.
  if (!FileWriting::writeAll(temporary.fd(), contents(programPath_)) ||
      ::fchmod(temporary.fd(), 0644) != 0 || ::fsync(temporary.fd()) != 0 || !temporary.close()) {
    Log::writeErrorLog(__FILE__, "AutostartEntry::write", __LINE__, "cannot write", path().c_str());
    return Code::kFileWrite;
  }
  // The temporary file is in the entry's directory, so the rename stays on one file system and
  // replaces the entry in one step.
  if (::rename(temporary.path().c_str(), path().c_str()) != 0) {
    Log::writeErrorLog(__FILE__, "AutostartEntry::write", __LINE__, "cannot rename",
                       path().c_str());
    return Code::kFileRename;
  }
  temporary.release();
  return Code::kOk;
}

int AutostartEntry::remove() const {
  std::error_code ec;
  std::filesystem::remove(path(), ec);
  if (ec) {
    Log::writeErrorLog(__FILE__, "AutostartEntry::remove", __LINE__, "cannot delete",
                       path().c_str());
    return Code::kFileDelete;
  }
  return Code::kOk;
}

int AutostartEntry::refresh() const {
  if (!exists()) return Code::kOk;
  // readAll yields an empty string for an unreadable file, which never equals the non-empty
  // contents and so forces a rewrite; an unnameable path reaches write, which logs and refuses it.
  if (nameable(programPath_) && readAll(path()) == contents(programPath_)) return Code::kOk;
  return write();
}
