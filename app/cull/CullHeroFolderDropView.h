#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class DSPhotoFolderView;
class NativeCullStore;
class QLabel;

// The folder target in the home page's hero: a click chooses a folder; a folder, or a file
// standing for its folder, dragged from the file manager is handed on as a folder path.
class CullHeroFolderDropView : public QWidget {
  Q_OBJECT
 public:
  CullHeroFolderDropView(const NativeCullStore& store, QStringList coverPaths, qint64 folderCount,
                         std::function<void()> onChoose, std::function<void(QString)> onDropFolder,
                         QWidget* parent = nullptr);

  bool isDropTargeted() const { return targeted_; }
  QString caption() const;
  DSPhotoFolderView& folderView() const { return *view_; }

  // The folder a drop stands for: the first item only; a file gives its folder; none for an
  // empty drop, a non-local item or a path that does not exist.
  static std::optional<QString> folderForDrop(const QList<QUrl>& urls);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setTargeted(bool targeted);

  std::function<void()> onChoose_;
  std::function<void(QString)> onDropFolder_;
  DSPhotoFolderView* view_;
  QLabel* caption_;
  bool targeted_ = false;
};
