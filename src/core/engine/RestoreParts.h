#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"
#include "serviceclient/FilePart.h"

class AutobackupService;
struct RunCounters;

// What the part downloads of one restore run share. Borrowed from the run.
struct RestorePartContext {
  AutobackupService& service;
  const std::string& sessionId;
  const std::string& targetDate;
  const std::string& loginId;
  const std::atomic<bool>& cancel;  // the user cancelled
  std::atomic<bool>& stop;          // the run ends: start no request (set at once by a failed one)
  RunCounters& counters;
};

// One file being restored: its new temporary file beside the destination, written part by
// part at each part's offset, in any order, by several workers at once. The worker that
// writes the last missing part finishes the file (times, sync, rename over the destination);
// a file with a part missing, short or unwritten is never renamed, and its temporary file
// stays. Created and closed by the run's worker; the parts' workers share it.
struct RestoreFile {
  static constexpr long long kPartSize = kFilePartSize;

  std::int32_t index = 0;
  UniqueFd folder;  // the destination's folder
  UniqueFd file;    // the temporary file, open for writing
  std::string temporary;
  std::string name;
  std::string fileId;
  std::string relativePath;  // for the log
  long long size = 0;
  long long atime = 0;
  long long mtime = 0;
  long long parts = 1;
  std::atomic<long long> remaining{0};  // parts not yet written or given up
  std::atomic<bool> incomplete{false};  // some part was not written
};

// How one part's download ended.
struct RestorePartOutcome {
  enum class End {
    kWritten,    // downloaded and written at its offset
    kStopped,    // not requested: the run ended or was cancelled first
    kFailed,     // `code` ends the run
    kWrongSize,  // the part is not the size the list gives: the entry is refused
  };
  End end = End::kWritten;
  int code = 0;
  long long received = 0;
  bool finished = false;  // this part completed the file
  int finishCode = 0;     // 0: the file is in place with its times; else why it is not
};

// A part download, as a worker runs it. Any thread.
class RestoreParts {
 public:
  static RestorePartOutcome fetch(const RestorePartContext& context, RestoreFile& file,
                                  long long part);

 private:
  // Times, sync, close, rename. 0 or 1402, 1103, 1105 (logged).
  static int finish(const RestorePartContext& context, RestoreFile& file);
};
