/*
 * Writes the process's log lines to one file in the working directory. Log and Log2 both validate
 * the caller's arguments, build the whole line in memory with a local time stamp, and hand it to
 * appendLine. appendLine resolves the path and writes the line with one write() while holding a
 * process-wide mutex. The Log2 writeErrorLog overloads convert numeric values to decimal text and
 * pass at most five pairs through writeError2. Failures are reported only as result codes.
 */
#include "foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "foundation/Error.h"
#include "platform/Clock.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* kLogName = "ORB.log";

// One lock for every writer of the process: a line goes out with one write() under it, so lines
// from different threads never mix (O_APPEND keeps other processes' lines whole too).
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

bool checkArguments(const char* file, const char* function, int line, const char* message) {
  return file != nullptr && function != nullptr && line >= 1 && message != nullptr;
}

bool given(const char* text) { return text != nullptr && *text != '\0'; }

// "YYYY/MM/DD HH:MM:SS" in local time.
std::string dateText(std::time_t t) {
  std::tm local{};
  // If localtime_r fails, the fixed stamp keeps the line format intact instead of dropping the
  // line.
  if (localtime_r(&t, &local) == nullptr) return "0000/00/00 00:00:00";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

// Appends one whole line to the log file of `type`.
int appendLine(int type, const std::string& text) {
  std::string path;
  // Any failure to find the working directory is reported as kFileOpen, not the kNoSuchPath that
  // getFilepath returned.
  if (Log::getFilepath(path, type) != Code::kOk) return Code::kFileOpen;
  // getFilename leaves the name empty for other types, so the path ends in "/" and names the
  // directory itself; this check stops that path being opened.
  if (type != Log::kNormal && type != Log::kError) return Code::kFileOpen;  // path is a directory

  // The lock is held across both open and write. The file is opened afresh for every line, so no
  // descriptor is shared between threads.
  std::lock_guard<std::mutex> lock(logMutex());
  // O_CREAT with 0600 creates a missing log readable and writable only by its owner, subject to
  // the umask. O_CLOEXEC keeps the descriptor out of child processes.
  UniqueFd file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)};
  if (file.get() < 0) return Code::kFileOpen;
  ssize_t written;
  // This retries only when the call was interrupted before writing anything; a partial write is
  // not continued.
  do {
    written = ::write(file.get(), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  // A short write leaves part of the line in the file and returns kFileWrite.
  if (written != static_cast<ssize_t>(text.size())) return Code::kFileWrite;
  return Code::kOk;
}

}  // namespace

int Log::getFilename(std::string& out, int type) {
  if (type == kNormal || type == kError) out = kLogName;
  return Code::kOk;
}

int Log::getFilepath(std::string& out, int type) {
  char cwd[PATH_MAX];
  // A failure of either getcwd or realpath, including a path longer than PATH_MAX, gives
  // kNoSuchPath. realpath also resolves symbolic links, so the log path is absolute.
  if (::getcwd(cwd, sizeof cwd) == nullptr) return Code::kNoSuchPath;
  char real[PATH_MAX];
  if (::realpath(cwd, real) == nullptr) return Code::kNoSuchPath;
  std::string name;
  // Its result is ignored because it always returns kOk; for an unknown type the name stays empty.
  getFilename(name, type);
  out = std::string(real) + "/" + name;
  return Code::kOk;
}

int Log::writeLog(int type, const char* file, const char* function, int line, const char* message,
                  const char* extra) {
  // Arguments are checked before any text is built, so a rejected call touches neither the clock
  // nor the file.
  if (!checkArguments(file, function, line, message)) return Code::kBadArgument;
  std::string text = "[" + dateText(Clock::process().now()) + "] " + function + ":" +
                     std::to_string(line) + " " + message;
  if (given(extra)) {
    text += ' ';
    text += extra;
  }
  text += '\n';
  return appendLine(type, text);
}

int Log::writeNormalLog(const char* file, const char* function, int line, const char* message) {
  return writeLog(kNormal, file, function, line, message, nullptr);
}

int Log::writeErrorLog(const char* file, const char* function, int line, const char* message) {
  return writeLog(kError, file, function, line, message, nullptr);
}

int Log::writeErrorLog(const char* file, const char* function, int line, const char* message,
                       const char* extra) {
  return writeLog(kError, file, function, line, message, extra);
}

int Log::writeErrorLog(const char* file, const char* function, int line, const char* message,
                       long long value) {
  // The temporary string lives until the end of the full expression, so its c_str() stays valid
  // for the whole writeLog call.
  return writeLog(kError, file, function, line, message, std::to_string(value).c_str());
}

int Log::writeErrorLog(const char* file, const char* function, int line, const char* message,
                       long long value1, long long value2) {
  // The two values are joined with one space, so 5 and -3 give "5 -3".
  const std::string extra = std::to_string(value1) + " " + std::to_string(value2);
  return writeLog(kError, file, function, line, message, extra.c_str());
}

int Log2::getFilepath(std::string& out, int type) { return Log::getFilepath(out, type); }

int Log2::getFilename(std::string& out, int type) { return Log::getFilename(out, type); }

int Log2::writeLog(int type, const char* file, const char* function, int line, const char* message,
                   const char* loginId, const char* key1, const char* value1, const char* key2,
                   const char* value2, const char* key3, const char* value3, const char* key4,
                   const char* value4, const char* key5, const char* value5, const char* key6,
                   const char* value6, const char* key7, const char* value7, const char* key8,
                   const char* value8, const char* key9, const char* value9) {
  if (!checkArguments(file, function, line, message)) return Code::kBadArgument;
  // The fields are tab-separated: the bracketed stamp, function, line and message, then "loginId:"
  // with the id, then "key:value" for each pair in argument order.
  std::string text = "[" + dateText(Clock::process().now()) + "]\t" + function + "\t" +
                     std::to_string(line) + "\t" + message;
  if (given(loginId)) {
    text += "\tloginId:";
    text += loginId;
  }
  // Each pair is checked on its own, so an empty pair in the middle does not stop the later ones.
  // A key without a value, or a value without a key, is dropped as a whole.
  const char* pairs[][2] = {{key1, value1}, {key2, value2}, {key3, value3},
                            {key4, value4}, {key5, value5}, {key6, value6},
                            {key7, value7}, {key8, value8}, {key9, value9}};
  for (const auto& pair : pairs) {
    if (!given(pair[0]) || !given(pair[1])) continue;
    text += '\t';
    text += pair[0];
    text += ':';
    text += pair[1];
  }
  text += '\n';
  return appendLine(type, text);
}

namespace {

// Fills the first five pairs and nulls the last four; every Log2 writeErrorLog overload goes
// through here with kError.
int writeError2(const char* file, const char* function, int line, const char* message,
                const char* loginId, const char* k1 = nullptr, const char* v1 = nullptr,
                const char* k2 = nullptr, const char* v2 = nullptr, const char* k3 = nullptr,
                const char* v3 = nullptr, const char* k4 = nullptr, const char* v4 = nullptr,
                const char* k5 = nullptr, const char* v5 = nullptr) {
  return Log2::writeLog(Log::kError, file, function, line, message, loginId, k1, v1, k2, v2, k3, v3,
                        k4, v4, k5, v5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
}

}  // namespace

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, const char* value1) {
  return writeError2(file, function, line, message, loginId, key1, value1);
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, long long value1) {
  // As in Log::writeErrorLog, the converted text is a temporary that survives until writeError2
  // returns.
  return writeError2(file, function, line, message, loginId, key1, std::to_string(value1).c_str());
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, const char* value1, const char* key2,
                        const char* value2) {
  return writeError2(file, function, line, message, loginId, key1, value1, key2, value2);
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, long long value1, const char* key2,
                        long long value2) {
  return writeError2(file, function, line, message, loginId, key1, std::to_string(value1).c_str(),
                     key2, std::to_string(value2).c_str());
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, const char* value1, const char* key2,
                        long long value2) {
  return writeError2(file, function, line, message, loginId, key1, value1, key2,
                     std::to_string(value2).c_str());
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, const char* value1, const char* key2,
                        long long value2, const char* key3, const char* value3) {
  return writeError2(file, function, line, message, loginId, key1, value1, key2,
                     std::to_string(value2).c_str(), key3, value3);
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, const char* value1, const char* key2,
                        long long value2, const char* key3, long long value3) {
  return writeError2(file, function, line, message, loginId, key1, value1, key2,
                     std::to_string(value2).c_str(), key3, std::to_string(value3).c_str());
}

int Log2::writeErrorLog(const char* file, const char* function, int line, const char* message,
                        const char* loginId, const char* key1, const char* value1, const char* key2,
                        long long value2, const char* key3, const char* value3, const char* key4,
                        long long value4, const char* key5, long long value5) {
  // In this overload pairs 1 and 3 take text, and pairs 2, 4 and 5 take decimal numbers, in that
  // order.
  return writeError2(file, function, line, message, loginId, key1, value1, key2,
                     std::to_string(value2).c_str(), key3, value3, key4,
                     std::to_string(value4).c_str(), key5, std::to_string(value5).c_str());
}
