#pragma once
// Result codes: every core operation returns one (0 = success) and errors travel as these
// integers. The message of a code is what alerts and log lines show.

namespace Code {
inline constexpr int kOk = 0;
inline constexpr int kBadArgument = 1001;
inline constexpr int kNoMemory = 1002;
inline constexpr int kBadIndex = 1003;
inline constexpr int kNoSuchPath = 1004;
inline constexpr int kFileOpen = 1101;
inline constexpr int kFileRead = 1102;
inline constexpr int kFileWrite = 1103;
inline constexpr int kFileDelete = 1104;
inline constexpr int kFileRename = 1105;
inline constexpr int kFileName = 1106;
inline constexpr int kDirOpen = 1201;
inline constexpr int kDirDelete = 1202;
inline constexpr int kDirCreate = 1203;
inline constexpr int kCommFirst = 1301;  // communication failures: 1301..1324
inline constexpr int kCommLast = 1324;
inline constexpr int kSetTimes = 1402;
inline constexpr int kSystem = 9999;
}  // namespace Code

inline constexpr bool isCommunicationError(int code) {
  return code >= Code::kCommFirst && code <= Code::kCommLast;
}

class Error {
 public:
  // Never null: codes outside the table (0 included) give "". The text lives for the whole run.
  static const char* getErrorMessage(int code);
};
