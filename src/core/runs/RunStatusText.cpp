/*
 * Turns run counters into the Japanese status texts of a backup or restore run: elapsed and
 * remaining time, the combined time line, the progress sentence and the file count and size
 * labels. Every function works only on its arguments, and both time texts share one helper that
 * leaves out zero hours and minutes.
 */
#include "runs/RunStatusText.h"

#include <cstdio>

#include "foundation/Common.h"

namespace {

std::string format(const char* pattern, long long value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// Hours and minutes only when they are not zero; seconds always.
std::string duration(long long seconds, const char* secondsPattern) {
  std::string out;
  // For 3725 seconds: 1 full hour gives 1時間, the 125 seconds left give 2分, and 5 goes to the
  // seconds pattern, so 1時間2分5秒.
  if (seconds / 3600 >= 1) out += format("%lld時間", seconds / 3600);
  if (seconds % 3600 / 60 > 0) out += format("%lld分", seconds % 3600 / 60);
  out += format(secondsPattern, seconds % 60);
  return out;
}

}  // namespace

std::string RunStatusText::elapsed(long long seconds) {
  if (seconds < 0) seconds = 0;
  return duration(seconds, "%lld秒");
}

std::string RunStatusText::remaining(std::int32_t fileCount, std::int32_t completedFileCount,
                                     long long allBytes, long long doneBytes, long long seconds) {
  if (fileCount <= completedFileCount) return "-";
  if (doneBytes < 1 || seconds < 1) return "計算中...";
  // For example, 1000 bytes in 10 s is 100 B/s, so 30000 bytes in all take 300 s and 290 s are
  // left, shown as 約4分50秒.... A rate that rounds down to 0 gives a negative `left`, which is
  // raised to 60.
  long long rate = doneBytes / seconds;  // bytes per second
  long long total = rate == 0 ? 0 : allBytes / rate;
  long long left = total - seconds;
  if (left < 60) left = 60;
  return "約" + duration(left, "%lld秒...");
}

std::string RunStatusText::timeLine(const std::string& elapsedText,
                                    const std::string& remainingText) {
  if (remainingText.empty()) return "経過時間：" + elapsedText;
  return "経過時間：" + elapsedText + " / 残り時間：" + remainingText;
}

std::string RunStatusText::progressLine(std::int32_t fileCount, std::int32_t completedFileCount) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "現在%dファイル中%dファイルが完了しています。", fileCount,
                completedFileCount);
  return buffer;
}

std::string RunStatusText::fileCountLabel(bool searchEnded, std::int32_t fileCount) {
  if (fileCount < 0) fileCount = 0;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, searchEnded ? "%dファイル" : "計算中（%dファイル）",
                fileCount);
  return buffer;
}

std::string RunStatusText::fileSizeLabel(bool searchEnded, long long bytes) {
  std::string size;
  Common::getSizeText(size, bytes < 0 ? 0 : bytes);
  return searchEnded ? size : "計算中（" + size + "）";
}
