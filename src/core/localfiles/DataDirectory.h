#pragma once
#include <optional>
#include <string>

// The per-user data directory that holds the settings, the histories, the logs and the
// instance lock: the one the user named, else $XDG_DATA_HOME/tessara, else
// ~/.local/share/tessara. The process works inside it, because the saved files are found by
// paths relative to the working directory. Main thread only (it changes the working directory).
namespace DataDirectory {

inline constexpr const char* kName = "tessara";

// The directory to use, absolute: `given` when it is set and not empty (relative to
// `startDir`), else the default above. Reads the environment, touches nothing.
std::string resolve(const std::optional<std::string>& given, const std::string& startDir);

// Creates `dir` with every missing component (0700; a directory made here gets 0700 whatever
// the umask), and changes into it. 0 with `entered` set to the working directory as the system
// names it; 1203 when it cannot be made or entered.
int enter(const std::string& dir, std::string& entered);

// The working directory, "/" when it cannot be read.
std::string workingDirectory();

// An absolute form of `path` (relative to `baseDir`), with repeated and trailing "/" dropped.
// "" for "".
std::string absolutePath(const std::string& path, const std::string& baseDir);

}  // namespace DataDirectory
