#pragma once
#include "ui/HistoryStateWindow.h"

// The restore history window (layout "ORBRestoreStateWindow"). Main thread only.
class ORBRestoreStateWindowController : public HistoryStateWindow {
  Q_OBJECT

 public:
  explicit ORBRestoreStateWindowController(AppHost& host, QWidget* parent = nullptr);

 protected:
  SharedHistoryList* history() const override { return restoreHistory_; }
  const HistoryRepair::ClientId& clientId() const override;
  bool running(const std::string& id) const override;
  RunWindowView* makeRunWindow(HistoryData* record) override;
  // A restore's record keeps no counts.
  bool showsCounts() const override { return false; }
};
