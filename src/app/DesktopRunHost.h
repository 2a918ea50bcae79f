#pragma once
#include "runs/RunHost.h"

class ORBAppDelegate;

// What the runs ask of the desktop program. The session check before a run answers from the
// session the program holds, without asking the service (that would block the main thread);
// a run whose session the service has dropped fails with the service's code and leads back to
// the login window. Main thread only.
class DesktopRunHost : public RunHost {
 public:
  explicit DesktopRunHost(ORBAppDelegate& app) : app_(app) {}

  bool checkLogin() override;
  void openLoginForm() override;
  void displayError(int code) override;
  void dispTransmittingIcon() override;
  void dispNormalIcon() override;
  void autobackupEnded(const HistoryData& record) override;

 private:
  ORBAppDelegate& app_;
};
