#pragma once
#include <string>

class HistoryData;

// What a status label shows: an icon and a text chosen by a status number, with an optional
// error suffix. The state windows, the run windows and the CLI's history commands share it.
// Pure functions: any thread.
class StatusLabelText {
 public:
  // Status numbers.
  static constexpr int kRunning = 1;
  static constexpr int kUploading = 2;
  static constexpr int kRestoring = 3;
  static constexpr int kComplete = 4;
  static constexpr int kIncomplete = 5;
  static constexpr int kWait = 6;
  static constexpr int kExcluded = 7;
  static constexpr int kNoDifference = 8;
  static constexpr int kUnexecuted = 9;

  // "実行中" ... "未実行"; "" for any other number.
  static const char* text(int status);
  // The image's base name ("icnRunning", ...); "" for any other number.
  static const char* iconName(int status);
  // "(中断)", "(容量不足)", "(禁止文字検出)", "(不慮の事態)"; "" for any other error status.
  static const char* errorSuffix(char errorStatus);

  // The status number of a history entry: '0' → 1, '1' → 4, '2' → 5, '3' → 9, else 0.
  static int forHistory(char status);
  // The status number of an entry of a finished run's detail list: '1' → 4, '2' → 5,
  // '3' → 7, '4' → 8, '5' → 9, else 0.
  static int forEntry(char status);
  // Whether the error suffix is shown with the entry's status (not while it runs).
  static bool historyShowsError(char status);

  // The label's text: the status text, then "\r\n" and the suffix when there is one.
  static std::string labelText(int status, char errorStatus);
  // One line, as the CLI shows a run: e.g. "未完了(中断)".
  static std::string historyText(const HistoryData& entry);
};
