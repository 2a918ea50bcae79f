/*
 * Paces detail saves: after the first, they are at least one second apart, and all saving stays
 * within a tenth of the run's elapsed time.
 */
#include "engine/DetailSaveThrottle.h"

bool DetailSaveThrottle::due(TimePoint now) const {
  if (savedOnce_ && now - lastEnd_ < std::chrono::seconds(1)) return false;
  return spent_ * 10 <= now - runStart_;
}

void DetailSaveThrottle::saved(TimePoint start, TimePoint end) {
  if (end > start) spent_ += end - start;
  lastEnd_ = end;
  savedOnce_ = true;
}
