#pragma once

#include "MapFlightStill.h"
#include "MapGlobePhase.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <vector>

class MapFlightCompositionView;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVariantAnimation;

// The fly-in intro laid over the map: the flight at the back, the target place's name small at
// the bottom left and a "跳过" capsule at the bottom right. The two pieces of chrome go 0.42 s
// after the flight starts and come back when the globe waits again. Skipping only asks; the
// host decides what happens.
class MapGlobeOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit MapGlobeOverlay(QWidget* parent = nullptr);

  void configure(MapGlobePhase phase, std::optional<QDateTime> flightStart, const QString& targetLabel,
                 double targetLatitude, double targetLongitude, const std::vector<MapFlightStill>& stills,
                 double finalAltitude);
  // Draws the place's globe picture ahead of the intro.
  static void preloadGlobe(double latitude, double longitude);

  MapGlobePhase phase() const { return phase_; }
  double chromeOpacity() const { return chromeOpacity_; }
  MapFlightCompositionView& composition() { return *composition_; }
  QLabel* targetLabel() const { return label_; }
  QPushButton* skipButton() const { return skip_; }

 signals:
  void skipRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setChromeOpacity(double opacity);
  void placeChrome();

  MapFlightCompositionView* composition_;
  QLabel* label_;
  QPushButton* skip_;
  QGraphicsOpacityEffect* labelFade_;
  QGraphicsOpacityEffect* skipFade_;
  QVariantAnimation* chromeFade_;
  std::optional<MapGlobePhase> seenPhase_;
  MapGlobePhase phase_ = MapGlobePhase::hidden;
  double chromeOpacity_ = 1;
  quint64 phaseChanges_ = 0;
  QString fullLabel_;
};
