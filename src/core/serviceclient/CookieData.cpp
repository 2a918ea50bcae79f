/*
 * Keeps the two load-balancer cookies in one settings file with no copy in memory. Each getter
 * loads the file under CookieFileLock, and each setter loads it, changes one field and saves it
 * while still holding the lock. storeSetCookie splits a Set-Cookie value into single cookies,
 * storeOne picks out AWSELB and HASH_AWSELB and their Max-Age, and setCookie turns that lifetime
 * into a stored expiry. The getters release the lock before they compare the expiry with
 * Clock::process().
 */
#include "serviceclient/CookieData.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "foundation/Error.h"
#include "foundation/Log.h"
#include "localfiles/ByteReader.h"
#include "localfiles/SafeSave.h"
#include "localfiles/SettingsPath.h"
#include "platform/Clock.h"

namespace {

// Every request thread shares the one file; a load-change-save must not interleave with
// another, and the save's temporary file is shared.
std::mutex& fileMutex() {
  static std::mutex mutex;
  return mutex;
}

// The thread mutex and an advisory lock shared with the user's other processes (tessara-cli
// beside a run, the desktop program), held across a load-change-save: saves never meet on
// the one temporary file, and no process's cookie is lost to another's older copy.
class CookieFileLock {
 public:
  // guard_ is declared first, so the thread mutex is taken before the file lock and is released
  // after it, once the destructor body has closed the descriptor.
  CookieFileLock() : guard_(fileMutex()) {
    std::string path;
    if (CookieData::getFilepath(path) != Code::kOk) return;
    // O_NONBLOCK affects only the open; flock without LOCK_NB still waits until another process
    // releases its lock.
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                 0600);
    // Without the lock file (a read-only folder) the save goes on as before, unguarded.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      // A failed flock leaves fd_ at -1, so the destructor closes nothing and the caller goes on
      // under the thread mutex alone.
      fd_ = -1;
    }
  }
  ~CookieFileLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  CookieFileLock(const CookieFileLock&) = delete;
  CookieFileLock& operator=(const CookieFileLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

// The file keeps 32 bits of an expiry.
constexpr long long kMaxExpiry = 0xFFFFFFFFLL;

long long nowSeconds() { return static_cast<long long>(Clock::process().now()); }

bool isCookieOctet(unsigned char c) {
  // Printable ASCII from "!" to "~", less the four separators that cannot stand in a cookie value.
  return c > 0x20 && c < 0x7f && c != ';' && c != ',' && c != '"' && c != '\\';
}

// Keeps the longest prefix of allowed bytes within width: "abc def" gives "abc", and 200 valid
// bytes with width 40 give the first 40.
std::string cleanValue(std::string_view value, std::size_t width) {
  std::size_t n = 0;
  while (n < value.size() && n < width && isCookieOctet(static_cast<unsigned char>(value[n]))) ++n;
  return std::string(value.substr(0, n));
}

// Example: now 1000 with lifetime 300 gives 1300. The test is written as kMaxExpiry - now, so a
// sum beyond the 32-bit limit is never formed, and such lifetimes clamp to kMaxExpiry.
long long expiryFor(bool given, long long lifetime, long long now) {
  if (!given || lifetime <= 0) return 0;
  if (lifetime > kMaxExpiry - now) return kMaxExpiry;
  return now + lifetime;
}

// An expiry of 0 fails once now is past 0, so cleared cookies and cookies without a lifetime are
// not sent; the expiry second itself still counts as valid.
bool sendable(const std::string& value, long long expiry) {
  return !value.empty() && nowSeconds() <= expiry;
}

// Starts from a zeroed record, so every early return leaves no stale values; a missing file is not
// an error and yields that empty record.
int loadLocked(S_COOKIE_DATA& data) {
  data = S_COOKIE_DATA{};
  std::string path;
  int rc = CookieData::getFilepath(path);
  if (rc != Code::kOk) return rc;
  std::string bytes;
  rc = SafeSave::readAll(SafeSave::pathForLoad(path), bytes);
  if (rc == Code::kNoSuchPath) return Code::kOk;
  if (rc != Code::kOk) {
    TESSARA_LOG_ERROR("load", rc);
    return rc;
  }
  // decode zeroes data itself when it fails, so the caller gets an empty record together with code
  // 0.
  if (CookieData::decode(data, bytes) != Code::kOk) {
    // A damaged file holds no cookie worth sending; the next stored cookie rewrites it.
    TESSARA_LOG_ERROR("load", Code::kFileRead);
  }
  return Code::kOk;
}

int saveLocked(const S_COOKIE_DATA& data) {
  std::string path;
  int rc = CookieData::getFilepath(path);
  if (rc != Code::kOk) return rc;
  return SafeSave::save(path, CookieData::encode(data));
}

int setCookie(bool hash, TextArg value, long long lifetime) {
  // The whole load-change-save runs under one lock, so the other cookie, possibly just set by
  // another thread or process, is read in and kept rather than overwritten with an older copy.
  CookieFileLock lock;
  S_COOKIE_DATA data;
  int rc = loadLocked(data);
  if (rc != Code::kOk) return rc;
  // A null value stores empty text with expiry 0, which clears that cookie.
  const bool given = !value.isNull();
  std::string text =
      given ? cleanValue(value.view(), hash ? CookieData::kMaxHashAwselb : CookieData::kMaxAwselb)
            : std::string();
  const long long expiry = expiryFor(given, lifetime, nowSeconds());
  if (hash) {
    data.hashAwselb = std::move(text);
    data.hashAwselbExpiry = expiry;
  } else {
    data.awselb = std::move(text);
    data.awselbExpiry = expiry;
  }
  return saveLocked(data);
}

int getCookie(bool hash, std::string& out) {
  out.clear();
  S_COOKIE_DATA data;
  {
    // The inner scope frees the lock as soon as the file is read; the expiry check needs only the
    // local copy.
    CookieFileLock lock;
    int rc = loadLocked(data);
    if (rc != Code::kOk) return rc;
  }
  if (hash) {
    if (sendable(data.hashAwselb, data.hashAwselbExpiry)) out = data.hashAwselb;
  } else {
    if (sendable(data.awselb, data.awselbExpiry)) out = data.awselb;
  }
  return Code::kOk;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// True when `rest` (what follows a comma) starts a new cookie: a name without blanks, then "=".
bool startsCookie(std::string_view rest) {
  // After "AWSELB=x," the rest " HASH_AWSELB=y" gives true. An Expires date after a comma has a
  // blank before its first "=", or no "=" at all, and gives false, so that comma does not split.
  rest = trim(rest);
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  for (char c : rest.substr(0, eq)) {
    if (!isCookieOctet(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    // ASCII-only case folding; all other bytes must match exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Seconds of the "Max-Age" attribute: its leading digits, 0 when absent.
long long maxAge(std::string_view attributes) {
  // Walks the attributes one ";" segment at a time and returns the first whose name is Max-Age in
  // any case: "Path=/; max-age=300" gives 300.
  while (!attributes.empty()) {
    const std::size_t semi = attributes.find(';');
    std::string_view attr = trim(attributes.substr(0, semi));
    attributes = semi == std::string_view::npos ? std::string_view() : attributes.substr(semi + 1);
    const std::size_t eq = attr.find('=');
    if (eq == std::string_view::npos || !equalsIgnoreCase(trim(attr.substr(0, eq)), "MAX-AGE"))
      continue;
    std::string_view digits = trim(attr.substr(eq + 1));
    long long value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') break;
      // The value stops growing once it reaches the 32-bit limit, so a very long run of digits
      // cannot overflow; expiryFor then clamps the result.
      if (value < kMaxExpiry) value = value * 10 + (c - '0');
    }
    return value;
  }
  return 0;
}

int storeOne(std::string_view cookie) {
  cookie = trim(cookie);
  const std::size_t semi = cookie.find(';');
  const std::string_view pair = cookie.substr(0, semi);
  const std::string_view attributes =
      semi == std::string_view::npos ? std::string_view() : cookie.substr(semi + 1);
  const std::size_t eq = pair.find('=');
  // A segment without "=" is not a cookie and is skipped with success.
  if (eq == std::string_view::npos) return Code::kOk;
  const std::string_view name = trim(pair.substr(0, eq));
  const std::string_view value = trim(pair.substr(eq + 1));
  // Names match case-sensitively and other cookies are ignored; each store is its own locked
  // load-change-save.
  if (name == "HASH_AWSELB") return CookieData::setHashAwselb(value, maxAge(attributes));
  if (name == "AWSELB") return CookieData::setAwselb(value, maxAge(attributes));
  return Code::kOk;
}

}  // namespace

int CookieData::getFilepath(std::string& out) {
  return getSettingsFilepath(out, std::string(), std::string(), false, kFileName, "getFilepath");
}

std::string CookieData::encode(const S_COOKIE_DATA& data) {
  ByteWriter writer;
  writer.writeText(std::string_view(data.awselb).substr(0, kMaxAwselb));
  // Casting through uint32 keeps the low 32 bits, the four bytes the file holds.
  writer.writeInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(data.awselbExpiry)));
  writer.writeText(std::string_view(data.hashAwselb).substr(0, kMaxHashAwselb));
  writer.writeInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(data.hashAwselbExpiry)));
  return writer.data();
}

int CookieData::decode(S_COOKIE_DATA& data, std::string_view bytes) {
  data = S_COOKIE_DATA{};
  ByteReader reader(bytes);
  // The record is filled in a local and copied out only when all four reads succeed, so a
  // half-read file never leaves partial values in data.
  S_COOKIE_DATA read;
  std::int32_t awselbExpiry = 0;
  std::int32_t hashExpiry = 0;
  if (!reader.readText(read.awselb, kMaxAwselb) || !reader.readInt32(awselbExpiry) ||
      !reader.readText(read.hashAwselb, kMaxHashAwselb) || !reader.readInt32(hashExpiry))
    return Code::kFileRead;
  // Going through uint32 reads the four bytes as 0 to 4294967295, so an expiry past 2^31 does not
  // come back negative.
  read.awselbExpiry = static_cast<std::uint32_t>(awselbExpiry);
  read.hashAwselbExpiry = static_cast<std::uint32_t>(hashExpiry);
  data = std::move(read);
  return Code::kOk;
}

int CookieData::load(S_COOKIE_DATA& data) {
  CookieFileLock lock;
  return loadLocked(data);
}

int CookieData::save(const S_COOKIE_DATA& data) {
  CookieFileLock lock;
  return saveLocked(data);
}

int CookieData::setAwselb(TextArg value, long long lifetime) {
  return setCookie(false, value, lifetime);
}

int CookieData::setHashAwselb(TextArg value, long long lifetime) {
  return setCookie(true, value, lifetime);
}

int CookieData::getAwselb(std::string& out) { return getCookie(false, out); }

int CookieData::getHashAwselb(std::string& out) { return getCookie(true, out); }

int CookieData::getCookieHeader(std::string& out) {
  out.clear();
  S_COOKIE_DATA data;
  {
    CookieFileLock lock;
    int rc = loadLocked(data);
    if (rc != Code::kOk) return rc;
  }
  // One cookie alone produces no header: both must be sendable.
  if (sendable(data.awselb, data.awselbExpiry) && sendable(data.hashAwselb, data.hashAwselbExpiry))
    out = "AWSELB=" + data.awselb + "; HASH_AWSELB=" + data.hashAwselb;
  return Code::kOk;
}

int CookieData::storeSetCookie(std::string_view headerValue) {
  std::size_t start = 0;
  // The loop runs one step past the end, so the text after the last splitting comma is stored too.
  // A comma that does not start a new cookie stays part of the current one: "AWSELB=a; Max-Age=60,
  // HASH_AWSELB=b" stores both cookies.
  for (std::size_t i = 0; i <= headerValue.size(); ++i) {
    if (i < headerValue.size() &&
        (headerValue[i] != ',' || !startsCookie(headerValue.substr(i + 1))))
      continue;
    int rc = storeOne(headerValue.substr(start, i - start));
    if (rc != Code::kOk) return rc;
    start = i + 1;
  }
  return Code::kOk;
}
