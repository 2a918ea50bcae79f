#pragma once
#include <cstdint>
#include <string>

// The status texts of a running backup or restore, as the run windows and the CLI show them.
// Pure functions of the counters: any thread.
class RunStatusText {
 public:
  // e seconds: "%d時間" when at least an hour, "%d分" when minutes remain, always "%lld秒".
  static std::string elapsed(long long seconds);

  // "-" while entries remain unknown or none are left; "計算中..." before the first byte or
  // the first whole second; otherwise "約" and the estimate (never under a minute) and "...".
  static std::string remaining(std::int32_t fileCount, std::int32_t completedFileCount,
                               long long allBytes, long long doneBytes, long long seconds);

  // "経過時間：%s / 残り時間：%s", or "経過時間：%s" alone when remaining is empty.
  static std::string timeLine(const std::string& elapsedText, const std::string& remainingText);

  // "現在%dファイル中%dファイルが完了しています。"
  static std::string progressLine(std::int32_t fileCount, std::int32_t completedFileCount);

  // Backup only: "計算中（%dファイル）" / "%dファイル", and "計算中（%s）" / the size text.
  static std::string fileCountLabel(bool searchEnded, std::int32_t fileCount);
  static std::string fileSizeLabel(bool searchEnded, long long bytes);
};
