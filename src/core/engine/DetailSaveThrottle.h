#pragma once
#include <chrono>

// When a run saves its detail list while it goes: at most once a second, and only while the
// time spent saving stays under a tenth of the run's time so far (a slow save pushes the next
// one further away). The save at the end of a run is not asked here: it always happens.
// One object per run, used by its worker only.
class DetailSaveThrottle {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit DetailSaveThrottle(TimePoint runStart) : runStart_(runStart) {}

  bool due(TimePoint now) const;
  // A save ran from `start` to `end`.
  void saved(TimePoint start, TimePoint end);

  std::chrono::steady_clock::duration spent() const { return spent_; }

 private:
  TimePoint runStart_;
  TimePoint lastEnd_{};
  bool savedOnce_ = false;
  std::chrono::steady_clock::duration spent_{};
};
