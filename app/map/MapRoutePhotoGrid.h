#pragma once

#include "MapPhotoPoint.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The inspector's grid of a day's photos: two columns of 76 px cells, 8 px apart, each the photo's
// thumbnail with its time on a dark capsule, the selected one bordered in the accent colour. Cells
// are made only once they come into view, so a day of hundreds of photos opens at once and asks
// for the thumbnails it shows.
class MapRoutePhotoGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCellHeight = 76;
  static constexpr int kSpacing = 8;

  explicit MapRoutePhotoGrid(QWidget* parent = nullptr);
  ~MapRoutePhotoGrid() override;

  void setPhotos(std::vector<MapPhotoPoint> photos);
  void setSelectedPath(const std::optional<QString>& path);
  std::function<void(const MapPhotoPoint&)> onSelectPhoto;

  const std::vector<MapPhotoPoint>& photos() const { return photos_; }
  // Cells made so far (those that came into view).
  int madeCells() const;
  // The cell drawn with the selection border; -1 for none.
  int selectedIndex() const { return selected_; }
  QRect cellRect(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void makeCells(const QRect& area);
  void placeCells();

  std::vector<MapPhotoPoint> photos_;
  std::vector<QWidget*> cells_;  // null until made
  int selected_ = -1;
  bool making_ = false;
};
