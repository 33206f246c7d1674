/*
 * Paints one moment of the fly-in from a set of stills. The setters store a value and ask for a
 * repaint; paintEvent() then has drawnStills() work out from MapFlightTimeline which stills show,
 * how strongly and how large, and draws them in the order they were given. Passing them highest
 * first puts the closer views on top.
 */
#include "MapFlightStillLayer.h"

#include "MapFlightTimeline.h"

#include <QPainter>

#include <algorithm>

MapFlightStillLayer::MapFlightStillLayer(std::vector<MapFlightStill> stills, double progress, double finalAltitude,
                                         QWidget* parent)
    : QWidget(parent), stills_(std::move(stills)), progress_(progress), finalAltitude_(finalAltitude) {
  setObjectName(QStringLiteral("map.flightStills"));
  // Qt then leaves the old pixels in place, so paintEvent() has to cover the whole widget, which
  // its opening fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapFlightStillLayer::setStills(std::vector<MapFlightStill> stills) {
  stills_ = std::move(stills);
  update();
}

void MapFlightStillLayer::setProgress(double progress) {
  progress_ = progress;
  update();
}

void MapFlightStillLayer::setFinalAltitude(double finalAltitude) {
  finalAltitude_ = finalAltitude;
  update();
}

QColor MapFlightStillLayer::fieldColor() { return QColor::fromRgbF(0.955f, 0.947f, 0.925f); }

std::vector<MapFlightStillLayer::Drawn> MapFlightStillLayer::drawnStills() const {
  const double a = MapFlightTimeline::altitudeAt(progress_, finalAltitude_);
  std::vector<double> altitudes;
  for (const MapFlightStill& still : stills_) altitudes.push_back(still.altitude);
  std::vector<Drawn> drawn;
  for (const MapFlightStill& still : stills_) {
    // A still's opacity depends on its neighbours in the ladder, hence the full list of altitudes.
    // A 3,000,000 m still seen from 1,500,000 m is drawn at scale 2.
    const std::optional<double> opacity = MapFlightTimeline::stillOpacity(still.altitude, altitudes, a);
    if (!opacity) continue;
    drawn.push_back({still.altitude, *opacity, std::max(still.altitude / a, 0.2)});
  }
  return drawn;
}

void MapFlightStillLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), fieldColor());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipRect(rect());
  const QRectF frame(rect());
  for (const Drawn& d : drawnStills()) {
    const auto still = std::find_if(stills_.begin(), stills_.end(), [&](const MapFlightStill& s) { return s.altitude == d.altitude; });
    if (still == stills_.end() || still->image.isNull()) continue;
    // Filling the frame, centred, then scaled about the centre.
    const QSizeF image = QSizeF(still->image.size()) / still->image.devicePixelRatio();
    // The larger ratio covers the frame and crops the rest: a 1600 × 1200 picture in an 800 × 800
    // frame takes 0.667 and becomes 1067 × 800.
    const double fill = std::max(frame.width() / image.width(), frame.height() / image.height()) * d.scale;
    const QSizeF size = image * fill;
    const QRectF target(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    p.setOpacity(d.opacity);
    p.drawImage(target, still->image);
  }
}
