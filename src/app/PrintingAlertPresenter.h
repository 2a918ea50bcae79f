#pragma once
#include <QObject>

#include <string>

#include "app/AlertPresenter.h"

// The process tests' view of the alerts: each alert is written to standard error as one line
// "alert<TAB>title<TAB>text" and answered with its default button on the next turn of the
// event loop, so the program runs without a screen to click on. Main thread only.
class PrintingAlertPresenter : public AlertPresenter {
 public:
  void present(const AlertRequest& request, std::function<void(int chosen)> chosen) override;

  // Whether the environment asks for it (TESSARA_PRINT_EVENTS=1).
  static bool requested();
  // Under that request, writes "kind<TAB>text" to standard error (the program's other events
  // the process tests watch: status item, hand-overs).
  static void printEvent(const char* kind, const std::string& text);

 private:
  QObject context_;
};
