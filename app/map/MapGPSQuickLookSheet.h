#pragma once

#include "MissingGPSRecords.h"

#include <QDialog>
#include <QImage>
#include <QUrl>

class DSActivitySpinner;
class MapGPSCircleButton;
class QLabel;

// The large look at one photo without GPS, 820 × 600: its name, time, camera and place in the
// cluster over a dark stage with the previous and next photo's buttons. The picture comes by
// its path or, for a system photo library photo, by its asset id. The panel's key monitor
// steps it with the arrow keys and closes it with Space.
class MapGPSQuickLookSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxSide = 1800;

  explicit MapGPSQuickLookSheet(QUrl service, QWidget* parent = nullptr);
  void show(const std::vector<MissingGPSPhotoItem>& photos, const QString& path);
  QString currentPath() const { return path_; }
  // Steps by `delta` within the cluster; false at either end.
  bool step(int delta);

  // For tests: the header's lines, whether the picture is in and whether its load failed.
  QString titleText() const;
  QString infoText() const;
  bool hasImage() const { return !image_.isNull(); }
  bool loadFailed() const { return failed_; }
  MapGPSCircleButton* previousButton() const { return prev_; }
  MapGPSCircleButton* nextButton() const { return next_; }

 signals:
  void photoChanged(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  int index() const;
  QRectF stageRect() const;
  void placeStageControls();

  QUrl service_;
  std::vector<MissingGPSPhotoItem> photos_;
  QString path_;
  quint64 loadToken_ = 0;
  QImage image_;
  bool failed_ = false;
  QWidget* header_;
  QLabel* symbol_;
  QLabel* title_;
  QLabel* info_;
  QLabel* hint_;
  MapGPSCircleButton* close_;
  DSActivitySpinner* spinner_;
  MapGPSCircleButton* prev_;
  MapGPSCircleButton* next_;
};
