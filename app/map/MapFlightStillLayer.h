#pragma once

#include "MapFlightStill.h"

#include <QWidget>

#include <vector>

// Plays a ladder of fly-in stills for a progress from 0 (the start of the flight) to 1 (its end):
// on a cream field, each still that shows at the camera's altitude for that progress, scaled about
// the centre by max(still altitude / camera altitude, 0.2), at the opacity the ladder gives it,
// later stills over earlier ones.
class MapFlightStillLayer : public QWidget {
  Q_OBJECT
 public:
  MapFlightStillLayer(std::vector<MapFlightStill> stills, double progress, double finalAltitude,
                      QWidget* parent = nullptr);

  void setStills(std::vector<MapFlightStill> stills);
  void setProgress(double progress);
  void setFinalAltitude(double finalAltitude);
  double progress() const { return progress_; }

  // What is drawn at the current progress, in drawing order: altitude, opacity and scale.
  struct Drawn {
    double altitude = 0;
    double opacity = 0;
    double scale = 1;
  };
  std::vector<Drawn> drawnStills() const;
  static QColor fieldColor();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<MapFlightStill> stills_;
  double progress_;
  double finalAltitude_;
};
