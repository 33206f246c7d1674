#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <vector>

// The cover of a trip in the archive: up to three fanned thumbnails, the first on top, or an
// empty folder (amber with a route, silver without) when there is none.
class ArchivePhotoStackPreview : public QWidget {
  Q_OBJECT
 public:
  ArchivePhotoStackPreview(const QStringList& paths, bool hasRoute, QWidget* parent = nullptr);

  void setPaths(const QStringList& paths);
  QStringList paths() const { return paths_; }
  bool showsFolder() const { return folder_ != nullptr && !folder_->isHidden(); }
  int loadedCount() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();

  QStringList paths_;
  std::vector<QImage> images_;
  QWidget* folder_ = nullptr;
};
