#pragma once

class AppHost;
class ORBWindowController;
class QWidget;

// The top-level windows the shell routes between, in the order the routing closes them.
enum class WindowKind {
  Login,
  ToFolderInput,
  FromFolderInput,
  BackupTimingInput,
  Top,
  ConnectionSettings,
  UploadInput
};
inline constexpr int kWindowKindCount = 7;

// Makes the window of a kind (shown by the caller). The desktop makes the real windows; tests
// make plain ones. Null when the program has no such window yet. Main thread only.
class WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  virtual ORBWindowController* create(WindowKind kind, AppHost& host) = 0;
};
