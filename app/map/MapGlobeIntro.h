#pragma once

#include "vision/MapCoordinate.h"
#include "MapGlobePhase.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class MapFlightSnapshotService;
class MapGlobeOverlay;
class QWidget;

namespace mapcanvas {
class TileCache;
}

// Plays the fly-in over a map view: the globe waits over the place for half a second with the
// place named, then the flight runs down to `finalAltitude` and the overlay goes when it has
// faded out or when "跳过" is pressed. The stills are asked for when the intro starts; those that
// come in time take part, the others are kept for the next intro.
class MapGlobeIntro : public QObject {
  Q_OBJECT
 public:
  // map: the view the overlay covers. tiles and cacheDirectory as the still service takes them.
  explicit MapGlobeIntro(QWidget* map, std::shared_ptr<mapcanvas::TileCache> tiles = nullptr,
                         QString cacheDirectory = {});
  ~MapGlobeIntro() override;

  static constexpr int kWaitMs = 500;

  void play(MapCoordinate target, double finalAltitude, const QString& label);
  // Ends the intro at once.
  void skip();

  MapGlobePhase phase() const { return phase_; }
  MapGlobeOverlay* overlay() const { return overlay_; }
  MapFlightSnapshotService& stills() { return *stills_; }

 signals:
  void phaseChanged(MapGlobePhase phase);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();
  void setPhase(MapGlobePhase phase);

  QPointer<QWidget> map_;
  MapFlightSnapshotService* stills_;
  MapGlobeOverlay* overlay_ = nullptr;
  MapGlobePhase phase_ = MapGlobePhase::hidden;
  std::optional<QDateTime> flightStart_;
  MapCoordinate target_;
  double finalAltitude_ = 3000;
  QString label_;
  quint64 plays_ = 0;
};
