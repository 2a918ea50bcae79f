#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "serviceclient/FilePart.h"

class AutobackupService;
struct RunCounters;

// What the requests of one backup run share. Borrowed from the run; `progress` may be called
// from several workers at once and must be safe for that.
struct BackupRequestContext {
  AutobackupService& service;
  const std::string& sessionId;
  const std::string& autobackupId;
  const std::string& fromFolder;
  bool includeHidden;
  const std::atomic<bool>& cancel;  // the user cancelled
  std::atomic<bool>& stop;          // the run ends: start no request (set at once by a failed one)
  RunCounters& counters;
  std::function<void(std::int32_t index, int percent)> progress;
};

// One entry to send, copied out of the entry list so that a worker never touches it.
struct BackupItem {
  std::int32_t index = 0;
  bool folder = false;
  std::string path;
  std::string name;
  std::string parentId;
  long long size = 0;
  long long atime = 0;
  long long mtime = 0;
  bool hidden = false;
};

// How an entry's requests ended.
struct BackupOutcome {
  enum class End {
    kDone,         // created, or every part sent
    kCancelled,    // the cancel came before one of its parts
    kStopped,      // the run ended (a folder: or was cancelled) before one of its requests
    kFailed,       // `code` ended the run (9001: no space)
    kNameRefused,  // 8011: the service refused the name
    kPartMissed,   // a part could not be read (1101/1201) and was passed over
  };
  End end = End::kDone;
  int code = 0;
  long long sentParts = 0;
  std::string id;  // a created folder's id
};

// The requests of one entry, as a worker sends them: a folder's creation, or a file's parts
// in order over the calling thread's connection, each part read just before it is sent.
// Failures are written to the error log with the entry's path, size and parent id.
// Any thread; uses nothing of the run but the context.
class BackupRequests {
 public:
  static constexpr long long kPartSize = kFilePartSize;

  static BackupOutcome send(const BackupRequestContext& context, const BackupItem& item);

 private:
  static BackupOutcome createFolder(const BackupRequestContext& context, const BackupItem& item);
  static BackupOutcome sendFile(const BackupRequestContext& context, const BackupItem& item);
};
