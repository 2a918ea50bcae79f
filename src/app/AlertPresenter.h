#pragma once
#include <functional>
#include <string>
#include <vector>

// One alert as the user sees it: title, text and buttons, the default button first.
struct AlertRequest {
  enum class Kind { Error, Info, Warning, WarningConfirm, WarningConfirmDefaultNo, Confirm };
  Kind kind = Kind::Info;
  int code = 0;  // Error only
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
};

// Puts one alert in front of the user and reports the index (into `buttons`) of the button
// chosen, later, on the main thread; at most one alert is presented at a time. The desktop
// uses message boxes; tests answer from a script. Main thread only.
class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  virtual void present(const AlertRequest& request, std::function<void(int chosen)> chosen) = 0;
};
