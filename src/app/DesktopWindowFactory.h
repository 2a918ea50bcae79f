#pragma once
#include "app/WindowFactory.h"

// The program's windows (src/ui).
class DesktopWindowFactory : public WindowFactory {
 public:
  ORBWindowController* create(WindowKind kind, AppHost& host) override;
};
