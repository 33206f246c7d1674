#pragma once

#include "MissingGPSRecords.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

// One cluster of photos without GPS: cover, time, count, confidence badge and reason; when
// opened, a toolbar and a grid of photo cells with check marks. Painted in one piece so that
// hundreds of cards scroll smoothly.
class MapGPSClusterCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClosedGridLimit = 24;
  static constexpr int kExpandedGridLimit = 60;

  explicit MapGPSClusterCard(MissingGPSCluster cluster, QWidget* parent = nullptr);
  const MissingGPSCluster& cluster() const { return cluster_; }
  void setOpen(bool open);
  // Shows up to 60 photos instead of 24 (from 25 photos on).
  void setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }
  bool isOpen() const { return open_; }
  void setMarks(const QSet<QString>& selected, const QString& focused);
  void setThumbnail(const QString& path, const QImage& image);
  // The position controls shown below the grid while the card is open; the card does not own
  // them (nullptr: none).
  void setControls(QWidget* controls);
  QWidget* controls() const { return controls_; }
  // The paths whose thumbnails the card shows now.
  QStringList visiblePaths() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {340, heightForWidth(340)}; }

 signals:
  void toggled(const QString& clusterID);
  void photoClicked(const QString& path);
  void photoMarkClicked(const QString& path);
  void photoDoubleClicked(const QString& path);
  void selectAllClicked();
  void expandToggled();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Cell {
    QRectF frame;
    QRectF mark;
    const MissingGPSPhotoItem* photo = nullptr;
  };
  std::vector<Cell> cells(int width) const;
  QRectF selectAllRect() const;
  QRectF expandRect() const;
  bool canExpand() const { return cluster_.photos.size() > size_t(kClosedGridLimit); }
  int shownPhotos() const;
  QString reasonText() const;
  int gridBottom(int width) const;
  void placeControls();

  MissingGPSCluster cluster_;
  bool open_ = false;
  bool expanded_ = false;
  QSet<QString> selected_;
  QString focused_;
  QHash<QString, QImage> thumbs_;
  QPointer<QWidget> controls_;
};
