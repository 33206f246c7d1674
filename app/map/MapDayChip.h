#pragma once

#include "MapDay.h"

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ThumbnailLoader;

// One day of the route timeline: the cover photo under a dark gradient with the short date, the
// place when known, and "N 张 · S 段 · scene"; an orange border when selected. The cover is asked
// for the first time the chip is drawn, so a strip of thousands of days loads only what is seen.
class MapDayChip : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kSize{172, 78};

  MapDayChip(const MapDay& day, QWidget* parent = nullptr, ThumbnailLoader* loader = nullptr);

  const QString& dayID() const { return id_; }
  // Takes the day's texts and cover again (the same day in a newer snapshot).
  void setDay(const MapDay& day);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  void setPlaceName(const QString& name);
  // "12 张 · 3 段 · 风光", counts without digit grouping.
  QString detailText() const { return detail_; }
  QString coverPath() const { return coverPath_; }
  bool requestedCover() const { return requested_; }

 signals:
  void clicked(const QString& dayID);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QCoro::Task<> loadCover();

  QString id_;
  QString dateLabel_;
  QString detail_;
  QString placeName_;
  QString coverPath_;
  ThumbnailLoader* loader_;
  QImage cover_;
  bool selected_ = false;
  bool requested_ = false;
  quint64 coverGeneration_ = 0;
};
