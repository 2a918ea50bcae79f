/*
 * Prints each alert as one tab-separated line on standard error and answers it with choice 0.
 * printEvent writes its line only when TESSARA_PRINT_EVENTS is exactly "1".
 */
#include "app/PrintingAlertPresenter.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool PrintingAlertPresenter::requested() {
  const char* value = std::getenv("TESSARA_PRINT_EVENTS");
  return value && std::strcmp(value, "1") == 0;
}

void PrintingAlertPresenter::present(const AlertRequest& request,
                                     std::function<void(int chosen)> chosen) {
  std::fprintf(stderr, "alert\t%s\t%s\n", request.title.c_str(), request.text.c_str());
  std::fflush(stderr);
  // The answer is queued on context_ rather than given inside present, so the caller sees it on a
  // later turn; if context_ is destroyed first, the answer never comes.
  QTimer::singleShot(0, &context_, [chosen = std::move(chosen)] { chosen(0); });
}

void PrintingAlertPresenter::printEvent(const char* kind, const std::string& text) {
  if (!requested()) return;
  std::fprintf(stderr, "%s\t%s\n", kind, text.c_str());
  std::fflush(stderr);
}
