#include "app/DesktopRunHost.h"

#include <QTimer>

#include "app/DesktopNotifications.h"
#include "app/ORBAppDelegate.h"
#include "ui/Alerts.h"

bool DesktopRunHost::checkLogin() {
  const auto& session = app_.loginData().getSessionId();
  return session && !session->empty();
}

void DesktopRunHost::openLoginForm() {
  // The run asking is still on the stack; the routing runs on the next turn.
  QTimer::singleShot(0, &app_, [app = &app_] { app->openLoginFormNotReLogin(); });
}

void DesktopRunHost::displayError(int code) { app_.alerts().displayError(code); }
void DesktopRunHost::dispTransmittingIcon() { app_.dispTransmittingIcon(); }
void DesktopRunHost::dispNormalIcon() { app_.dispNormalIcon(); }
void DesktopRunHost::autobackupEnded(const HistoryData& record) {
  app_.notifications().autobackupEnded(record);
}
