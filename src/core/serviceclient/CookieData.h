#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "records/TextArg.h"

// The two load-balancer cookies with their expiry times, as kept in the cookie file.
struct S_COOKIE_DATA {
  std::string awselb;          // at most 138 bytes
  long long awselbExpiry = 0;  // last second (since 1970) at which it may be sent; 0: never
  std::string hashAwselb;      // at most 40 bytes
  long long hashAwselbExpiry = 0;
};

// "ORBCookieData.dat" in the working directory: the load-balancer cookies "AWSELB" and
// "HASH_AWSELB" kept between requests and between runs. Nothing is cached in memory; every call
// reads (and a change rewrites) the file. Any thread may call; calls are serialised inside,
// so overlapping requests never interleave a load and a save. "Now" comes from
// Clock::process().
//
// A damaged file (a length beyond 138 or 40, or cut short) reads as no cookies (logged with
// 1102), so the next answer that sets a cookie writes a sound file again.
class CookieData {
 public:
  static constexpr const char* kFileName = "ORBCookieData.dat";
  static constexpr std::size_t kMaxAwselb = 138;
  static constexpr std::size_t kMaxHashAwselb = 40;

  // ---- What the transport uses ----

  // The value of the "Cookie" request header, "AWSELB=<v>; HASH_AWSELB=<v>", when both
  // cookies are present and unexpired; otherwise out is empty and no header is to be sent.
  // 0, or the code of reading the file (1101, 1102, 1203).
  static int getCookieHeader(std::string& out);

  // Takes the value of one "Set-Cookie" answer header (or several joined by ","), stores each
  // "AWSELB" / "HASH_AWSELB" cookie it sets with its "Max-Age" lifetime (0 when absent) and
  // leaves other cookies alone. A comma inside an attribute (an Expires date) does not split.
  // 0, or the code of the first failed store (the later cookies are not stored).
  static int storeSetCookie(std::string_view headerValue);

  // ---- The single cookies ----

  // Replace one cookie, keeping the other. The expiry becomes now + lifetime (seconds) when a
  // value is given and lifetime > 0, else 0. A null value clears the cookie. The value is cut
  // at its width and at the first byte that may not stand in a cookie value (space, ";", ",",
  // '"', "\", control bytes). 0, or the code of loading or saving the file.
  static int setAwselb(TextArg value, long long lifetime);
  static int setHashAwselb(TextArg value, long long lifetime);

  // The value when now is not later than its expiry, else "". A missing file gives "" and 0.
  static int getAwselb(std::string& out);
  static int getHashAwselb(std::string& out);

  // ---- The record and the file ----

  static void initCookieData(S_COOKIE_DATA& data) { data = S_COOKIE_DATA{}; }
  static void releaseCookieData(S_COOKIE_DATA& data) { data = S_COOKIE_DATA{}; }

  // 0 with a zeroed record when the file is missing or damaged; 1101 when it cannot be read;
  // 1203 when the working directory cannot be resolved.
  static int load(S_COOKIE_DATA& data);
  // Through the backup-and-replace save; its codes (1101, 1103, 1104, 1105), or 1203.
  static int save(const S_COOKIE_DATA& data);
  static int getFilepath(std::string& out);

  // The file's bytes: length, value, expiry (low 32 bits), for each cookie; big-endian.
  // Expiries read back as unsigned 32-bit values (the file holds no sign). decode gives 0 or
  // 1102 (data zeroed) for a damaged layout; bytes after the record are ignored.
  static std::string encode(const S_COOKIE_DATA& data);
  static int decode(S_COOKIE_DATA& data, std::string_view bytes);
};
