#pragma once

#include "MissingGPSRecords.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The large look at one photo without GPS, 820 × 600, with the previous and next photo of its
// cluster. The panel's key monitor steps it with the arrow keys.
class MapGPSQuickLookSheet : public QDialog {
  Q_OBJECT
 public:
  explicit MapGPSQuickLookSheet(QWidget* parent = nullptr);
  void show(const std::vector<MissingGPSPhotoItem>& photos, const QString& path);
  QString currentPath() const { return path_; }
  // Steps by `delta` within the cluster; false at either end.
  bool step(int delta);

 signals:
  void photoChanged(const QString& path);

 private:
  void refresh();
  int index() const;

  std::vector<MissingGPSPhotoItem> photos_;
  QString path_;
  quint64 loadToken_ = 0;
  QLabel* image_;
  QLabel* caption_;
  QPushButton* prev_;
  QPushButton* next_;
};
