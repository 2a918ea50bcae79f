/*
 * Gives out the installed clock when one is set, otherwise one static SystemClock.
 */
#include "platform/Clock.h"

#include <atomic>

namespace {
std::atomic<Clock*> g_installed{nullptr};
}  // namespace

Clock& Clock::process() {
  static SystemClock system;
  Clock* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : system;
}

void Clock::setProcess(Clock* clock) { g_installed.store(clock, std::memory_order_release); }
