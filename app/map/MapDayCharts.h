#pragma once

#include "MapDay.h"
#include "MapLightPeriod.h"

#include <QPointF>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

// A 58 × 42 thumbnail of a day's route: its track stretched to fill the box, north up, a dot
// where it starts and a ring where it ends; a day spent in one spot gets a single marker.
class MapRouteMiniSparkline : public QWidget {
  Q_OBJECT
 public:
  explicit MapRouteMiniSparkline(MapDay day, QWidget* parent = nullptr);

  struct Shape {
    std::vector<QPointF> path;     // empty with a single place or nothing to draw
    std::optional<QPointF> place;  // the one-spot marker's centre
  };
  // The drawing of a day in an area (the box inset by 7).
  static Shape shape(const MapDay& day, const QRectF& area);

  QSize sizeHint() const override { return {58, 42}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MapDay day_;
};

// How a day's shutter presses spread between its first and last shot: 40 bars, each in the
// light of its latest photo, over the two times and "快门密度".
class MapShutterRhythmChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBins = 40;
  explicit MapShutterRhythmChart(const MapDay& day, QWidget* parent = nullptr);

  struct Rhythm {
    std::array<int, kBins> counts{};
    std::array<MapLightPeriod, kBins> periods{};
    bool drawn = false;  // bars and baseline; not when any photo lacks a time
    QString firstLabel, lastLabel;
  };
  static Rhythm rhythm(const MapDay& day);
  const Rhythm& current() const { return rhythm_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Rhythm rhythm_;
};
