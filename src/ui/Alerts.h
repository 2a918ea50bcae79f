#pragma once
#include <functional>
#include <string>

// The modal alerts of the program. Alerts are queued and shown one at a time, in order, so a
// caller never waits for one: a confirmation answers through its callback, on the main thread,
// once the user has chosen. A callback must not assume that the window that asked still exists
// (hold a QPointer). Main thread only.
class Alerts {
 public:
  using Answer = std::function<void(bool yes)>;
  virtual ~Alerts() = default;

  // "エラー" with "OK": the message of `code`; nothing for 0 or a code without a message.
  virtual void displayError(int code) = 0;
  // "インフォメーション" with "OK".
  virtual void displayInfo(const std::string& text) = 0;
  // "ワーニング" with "OK".
  virtual void displayWarning(const std::string& text) = 0;
  // "ワーニング" with "はい" (default), "いいえ"; yes when "はい" was chosen.
  virtual void displayWarningConfirm(const std::string& text, Answer answer) = 0;
  // "ワーニング" with "いいえ" (default), "はい"; yes when "はい" was chosen.
  virtual void displayWarningConfirmDefaultNo(const std::string& text, Answer answer) = 0;
  // "確認" with "はい" (default), "いいえ"; yes when "はい" was chosen.
  virtual void displayConfirm(const std::string& text, Answer answer) = 0;
};
