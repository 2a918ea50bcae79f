#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class MainThread;
class Sleeper;

// Stopping running backups or restores and waiting for them (logout, a lost session). Called
// on a worker thread: every look at the run managers goes through `mainThread.invoke`, and the
// waiting sleeps on the worker, never on the main thread.
namespace RunCancel {

inline constexpr int kPolls = 20;
inline constexpr std::chrono::milliseconds kPollInterval{1000};

// `cancelRunning` (main thread) asks every running run to stop and gives their client ids;
// then each id is polled with `stillRunning` (main thread) until it answers false, at most
// kPolls times, sleeping kPollInterval before each further poll. Gives the ids still running
// after their polls.
std::vector<std::string> cancelAndWait(
    MainThread& mainThread, const std::function<std::vector<std::string>()>& cancelRunning,
    const std::function<bool(const std::string&)>& stillRunning, Sleeper& sleeper);

}  // namespace RunCancel
