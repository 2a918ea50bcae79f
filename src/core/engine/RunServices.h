#pragma once
#include <string>

class AutobackupService;
class RunHistoryStore;
class RunProgress;
class SharedHistoryList;

// What a run's worker uses, all owned elsewhere and outliving the run. sessionId and loginId
// are copies taken on the main thread when the run starts.
struct RunServices {
  AutobackupService& service;
  RunHistoryStore& store;
  SharedHistoryList& history;
  RunProgress& progress;
  std::string sessionId;
  std::string loginId;
  int parallelRequests = 1;  // requests kept in flight, each on a connection of its own
};
