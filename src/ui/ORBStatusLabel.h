#pragma once
#include <QWidget>

class QLabel;

// An icon and a text chosen by a status number (1 "実行中" ... 9 "未実行"), with the error
// suffix on a second line. Used by the state windows and the run windows. Main thread only.
class ORBStatusLabel : public QWidget {
  Q_OBJECT

 public:
  explicit ORBStatusLabel(QWidget* parent = nullptr);

  // Another status number shows no icon and no text; an error status without suffix adds
  // nothing.
  void setStatus(int status, char errorStatus = 0);
  int status() const { return status_; }
  char errorStatus() const { return errorStatus_; }
  // What the label shows, with "\n" between the lines.
  QString text() const;

 private:
  QLabel* icon_;
  QLabel* text_;
  int status_ = -1;
  char errorStatus_ = 0;
};
