#pragma once
#include <QPointer>
#include <QTreeWidget>
#include <string>

class AppHost;

// The folders of the user's space that an upload may go to, as a tree loaded one level at a
// time: a node's sub-folders are fetched (as a job) the first time it is expanded. Each node
// keeps the folder's id and its path on the service. Main thread only.
class ServiceFolderTree : public QTreeWidget {
  Q_OBJECT

 public:
  ServiceFolderTree(AppHost& host, std::string sessionId, QWidget* parent = nullptr);

  // Lists the top level (an empty folder id).
  void loadRoot();
  // The chosen node's folder id and path; empty when none is chosen or it has no path.
  std::string selectedFolderId() const;
  std::string selectedFolderPath() const;
  bool isLoading() const { return loading_ > 0; }

 signals:
  // A level could not be listed; the code is shown by the tree's owner.
  void loadFailed(int code);
  void loaded();

 private:
  void load(QTreeWidgetItem* parent, const std::string& folderId);

  AppHost& host_;
  std::string sessionId_;
  int loading_ = 0;
};
