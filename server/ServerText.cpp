/*
 * Small text helpers of the service: random hex ids from libsodium, 14-digit local time stamps,
 * digit filtering, size texts in steps of 1024, XML escaping and strict integer parsing. Each
 * function keeps no state and returns a new string or a success flag.
 */
#include "server/ServerText.h"

#include <sodium.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

namespace servertext {

// Each random byte becomes two characters, high nibble first: byte 0xa7 gives "a7", so 16 bytes
// give 32 characters.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string dateDigits(int64_t epochSeconds) {
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  // localtime_r fills a tm that the caller owns, so threads do not share the static result of
  // localtime. tm_year counts from 1900 and tm_mon from 0, hence the corrections in the format.
  localtime_r(&t, &tm);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::string digitsOnly(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::string sizeText(int64_t bytes) {
  char buffer[64];
  const double kb = 1024.0;
  // Each step divides by a power of 1024: 1536 bytes give "1.5KB", and 1023 stays "1023B".
  if (bytes < 1024)
    std::snprintf(buffer, sizeof buffer, "%lldB", static_cast<long long>(bytes));
  else if (bytes < 1024 * 1024)
    std::snprintf(buffer, sizeof buffer, "%0.1fKB", static_cast<double>(bytes) / kb);
  else if (bytes < 1024LL * 1024 * 1024)
    std::snprintf(buffer, sizeof buffer, "%0.1fMB", static_cast<double>(bytes) / (kb * kb));
  else
    std::snprintf(buffer, sizeof buffer, "%0.1fGB", static_cast<double>(bytes) / (kb * kb * kb));
  return buffer;
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#039;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool parseInt(std::string_view text, int64_t& value, bool allowNegative) {
  // The 19-character cap covers every digit count of a positive int64 and rejects longer text
  // before parsing. from_chars fails on a leading '+' and on values out of range, and end must
  // reach the last character, so "12a" is refused.
  if (text.empty() || text.size() > 19) return false;
  if (!allowNegative && text.front() == '-') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace servertext
