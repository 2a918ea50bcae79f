/*
 * Numeric codes that route handlers pass to answer::error with an HTTP status, so a client can
 * tell apart failures that share one status, such as the many 409 answers.
 */
#pragma once
// The service's error codes, sent in X-ORB-Error-Code (see doc/server.md).

namespace serviceerror {
constexpr int kBadRequest = 1;
constexpr int kClientNotAllowed = 2;
constexpr int kSessionEnded = 3;
constexpr int kWrongLogin = 5;
constexpr int kTooManyLogins = 6;
constexpr int kGone = 9;
constexpr int kQuota = 13;
constexpr int kTooManyTags = 15;
constexpr int kForbiddenName = 16;
constexpr int kNameTaken = 17;
constexpr int kSuspendedAtLogin = 30;
constexpr int kSuspended = 31;
constexpr int kNoContract = 32;
constexpr int kPartOutOfOrder = 40;
constexpr int kPartPastSize = 41;
constexpr int kRunClosed = 42;
constexpr int kNotFound = 404;
}  // namespace serviceerror
