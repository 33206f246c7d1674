#pragma once

#include "MapFlightStill.h"
#include "MapFlightTimeline.h"
#include "MapGlobePhase.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

// The picture of the fly-in: a globe over a black starry sky with the country below named, that
// grows, dissolves into the ladder of map stills and flies down through them, ends in a faint
// blue flash and fades to nothing, showing what lies beneath. The whole flight is worked out once
// as samples when it starts; frames only look the moment up and draw it.
class MapFlightCompositionView : public QWidget {
  Q_OBJECT
 public:
  explicit MapFlightCompositionView(QWidget* parent = nullptr);
  ~MapFlightCompositionView() override;

  // The one way in; called whenever an input may have changed. A flight starts once per entry
  // into flying (at `flightStart`, at once when none or past); idle puts the waiting globe back.
  void configure(MapGlobePhase phase, std::optional<QDateTime> flightStart, double latitude, double longitude,
                 const std::vector<MapFlightStill>& stills, double finalAltitude);

  // Draws the place's globe picture again (the earth picture arrived after it was drawn).
  void reloadGlobe();
  // Holds the flight at `seconds` from its start instead of the clock (QA snapshots, tests);
  // none gives the clock back.
  void holdAt(std::optional<double> seconds);
  // The layers as they are now.
  MapFlightTimeline::Sample currentSample() const;
  bool isFlying() const { return didAnimate_; }
  bool hasFinished() const;
  // The altitudes that have a layer, highest first.
  std::vector<double> layerAltitudes() const;
  // The credit of the tile server the stills showing now were drawn from, and how strongly it
  // shows: as strongly as the most opaque of them. Empty over the offline map's stills.
  std::pair<QString, double> creditShown() const;
  QString countryName() const { return countryName_; }
  QPointF countryPosition() const { return countryPosition_; }
  QRectF globeRect() const;
  const QImage& starField() const { return stars_; }
  // The star field for a view of this size: the same sky on every run, stretched by a resize.
  static QImage drawStars(QSize size);

 signals:
  // The flight reached its end: the view is transparent.
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setInitialState();
  void startFlight(std::optional<QDateTime> start);
  void rebuildStills();
  void layoutCountry();
  double flightSeconds() const;
  void tick();
  // Whether the frame at `s` hides everything beneath the view: then the map under it is not
  // drawn again for it.
  bool coversView(const MapFlightTimeline::Sample& s) const;
  bool globeCovers(const MapFlightTimeline::Sample& s) const;

  struct StillLayer {
    double altitude;
    QImage image;   // the still as given
    QImage fitted;  // filled to the view's size, made on first draw at a size
    QString credit;
  };

  double currentLatitude_ = std::numeric_limits<double>::quiet_NaN();
  double currentLongitude_ = std::numeric_limits<double>::quiet_NaN();
  std::vector<MapFlightStill> currentStills_;
  double currentFinalAltitude_ = 3000;
  MapGlobePhase renderedPhase_ = MapGlobePhase::hidden;
  bool didAnimate_ = false;

  std::vector<StillLayer> stillLayers_;  // highest first
  QImage globe_;
  QString countryName_;
  // The name's blurred white shadow, made once per name and pixel ratio.
  const QImage& countryShadow(const QFont& font, qreal dpr);
  QImage countryShadow_;
  QString countryShadowKey_;
  std::optional<MapFlightTimeline::CountryAnchor> anchor_;
  QPointF countryPosition_;
  QImage stars_;
  // The waiting picture, or the flight's samples and when it begins.
  MapFlightTimeline::Sample still_;
  std::vector<MapFlightTimeline::Sample> flight_;
  QElapsedTimer clock_;
  double delay_ = 0;
  std::optional<double> held_;
  bool finishedSent_ = false;
  QTimer* frames_;
};
