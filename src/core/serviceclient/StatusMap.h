#pragma once
#include <cstdint>
#include <span>

// How a request turns a non-success answer into a result code: the first row whose HTTP
// status and service error code ("X-ORB-Error-Code") both match wins; no row gives 9999.
// kAny matches every value.
struct StatusRule {
  static constexpr std::int64_t kAny = -1;
  std::int64_t status;
  std::int64_t errorCode;
  int result;
};

inline int mapStatus(std::span<const StatusRule> rules, std::int64_t status,
                     std::int64_t errorCode) {
  for (const StatusRule& rule : rules) {
    if ((rule.status == StatusRule::kAny || rule.status == status) &&
        (rule.errorCode == StatusRule::kAny || rule.errorCode == errorCode)) {
      return rule.result;
    }
  }
  return 9999;  // system error
}

// The status tables of the requests. Success (200) is handled by each request before these.
namespace StatusMaps {
inline constexpr std::int64_t kAny = StatusRule::kAny;

// 407 proxy authentication, 409/31 suspended login id.
inline constexpr StatusRule kCommon[] = {{407, kAny, 1302}, {409, 31, 8008}};
// As kCommon, with 404 as a missing file or folder.
inline constexpr StatusRule kWithNotFound[] = {
    {404, kAny, 1004}, {407, kAny, 1302}, {409, 31, 8008}};
inline constexpr StatusRule kLogin[] = {
    {407, kAny, 1302}, {409, 30, 8008}, {409, 31, 8008}, {kAny, kAny, 8002}};
// logout and checkLogin only log: these give the message the log line carries.
inline constexpr StatusRule kLogMessage[] = {{407, kAny, 1302}, {409, 31, 8008}};
inline constexpr StatusRule kCreateFolder[] = {
    {404, kAny, 1004}, {407, kAny, 1302}, {409, 31, 8008}, {409, 16, 8011}};
inline constexpr StatusRule kUpload[] = {{409, 9, 1004},    {409, 13, 9004},   {409, 15, 8019},
                                         {409, 31, 8008},   {409, 32, 9006},   {409, kAny, 9005},
                                         {kAny, 404, 1004}, {407, kAny, 1302}, {kAny, kAny, 9005}};
inline constexpr StatusRule kAutobackupStart[] = {
    {407, kAny, 1302}, {409, 32, 9003}, {409, 31, 8008}};
inline constexpr StatusRule kAutobackupUpload[] = {
    {409, 9, 1004},  {409, 13, 9001},   {409, 15, 8019},   {409, 16, 8011},   {409, 31, 8008},
    {409, 32, 9003}, {409, kAny, 9002}, {kAny, 404, 1004}, {407, kAny, 1302}, {kAny, kAny, 9002}};
}  // namespace StatusMaps
