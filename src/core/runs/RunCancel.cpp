/*
 * Stops all running runs and waits for them from a worker thread. The ids come from one
 * main-thread call and are then polled one at a time, so one slow run adds to the total wait: at
 * most kPolls checks per id, with a sleep only before the second check and every later one.
 */
#include "runs/RunCancel.h"

#include "platform/MainThread.h"
#include "platform/Timeouts.h"

namespace RunCancel {

std::vector<std::string> cancelAndWait(
    MainThread& mainThread, const std::function<std::vector<std::string>()>& cancelRunning,
    const std::function<bool(const std::string&)>& stillRunning, Sleeper& sleeper) {
  std::vector<std::string> ids;
  mainThread.invoke([&] { ids = cancelRunning(); });
  std::vector<std::string> left;
  for (const std::string& id : ids) {
    bool running = true;
    for (int poll = 0; poll < kPolls && running; ++poll) {
      // The first check has no sleep, so 20 polls mean at most 19 sleeps of a second for each id.
      if (poll > 0) sleeper.sleepFor(kPollInterval);
      mainThread.invoke([&] { running = stillRunning(id); });
    }
    if (running) left.push_back(id);
  }
  return left;
}

}  // namespace RunCancel
