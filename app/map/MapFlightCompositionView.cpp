#include "MapFlightCompositionView.h"

#include "MapGlobePictures.h"

#include "design/Appearance.h"
#include "design/DSImageBlur.h"
#include "mapcanvas/MapCredit.h"

#include <QPainter>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

constexpr double kDegrees = std::numbers::pi / 180;

// `image` centred in `view`, each of its pixels drawn `scale` view units wide; only the part that
// falls inside the view is scaled, so a still zoomed fivefold costs no more than one at rest.
void drawCentred(QPainter& painter, const QRectF& view, const QImage& image, double scale) {
  if (image.isNull() || !(scale > 0)) return;
  const QSizeF source(image.width(), image.height());
  QRectF seen(source.width() / 2 - view.width() / (2 * scale), source.height() / 2 - view.height() / (2 * scale),
              view.width() / scale, view.height() / scale);
  seen = seen.intersected(QRectF(QPointF(0, 0), source));
  if (seen.isEmpty()) return;
  const QPointF centre = view.center();
  const QRectF target(centre.x() + (seen.left() - source.width() / 2) * scale,
                      centre.y() + (seen.top() - source.height() / 2) * scale, seen.width() * scale,
                      seen.height() * scale);
  painter.drawImage(target, image, seen);
}

}  // namespace

MapFlightCompositionView::MapFlightCompositionView(QWidget* parent) : QWidget(parent), frames_(new QTimer(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  frames_->setTimerType(Qt::PreciseTimer);
  frames_->setInterval(8);
  connect(frames_, &QTimer::timeout, this, &MapFlightCompositionView::tick);
  stars_ = drawStars(size());
  setInitialState();
}

MapFlightCompositionView::~MapFlightCompositionView() = default;

void MapFlightCompositionView::configure(MapGlobePhase phase, std::optional<QDateTime> flightStart, double latitude,
                                         double longitude, const std::vector<MapFlightStill>& stills,
                                         double finalAltitude) {
  const bool placeChanged = latitude != currentLatitude_ || longitude != currentLongitude_;
  currentLatitude_ = latitude;
  currentLongitude_ = longitude;
  currentStills_ = stills;
  currentFinalAltitude_ = finalAltitude;
  if (placeChanged || globe_.isNull()) {
    globe_ = MapGlobePictures::image(latitude, longitude);
    anchor_ = MapFlightTimeline::countryAnchor(latitude, longitude);
    countryName_ = anchor_ ? anchor_->name : QString();
    layoutCountry();
  }
  // Compared with the layers that exist, not with the stills last given: stills that came while a
  // flight ran get their layers at the next idle, so a replay shows them.
  std::vector<double> given;
  for (const MapFlightStill& still : stills) given.push_back(still.altitude);
  std::sort(given.begin(), given.end(), std::greater<>());
  if (given != layerAltitudes() && !(phase == MapGlobePhase::flying && didAnimate_)) rebuildStills();

  switch (phase) {
    case MapGlobePhase::flying:
      if (renderedPhase_ != MapGlobePhase::flying) {
        renderedPhase_ = MapGlobePhase::flying;
        startFlight(flightStart);
      }
      break;
    case MapGlobePhase::idle:
      if (renderedPhase_ != MapGlobePhase::idle) {
        renderedPhase_ = MapGlobePhase::idle;
        didAnimate_ = false;
        frames_->stop();
        flight_.clear();
        setInitialState();
      }
      break;
    case MapGlobePhase::hidden:
      renderedPhase_ = MapGlobePhase::hidden;
      still_.countryOpacity = 0;
      for (MapFlightTimeline::Sample& sample : flight_) sample.countryOpacity = 0;
      break;
  }
  update();
}

void MapFlightCompositionView::setInitialState() {
  still_ = {};
  still_.countryOpacity = countryName_.isEmpty() ? 0 : 1;
  for (const StillLayer& layer : stillLayers_) {
    still_.stillOpacity[layer.altitude] = 0;
    still_.stillScale[layer.altitude] = 1;
  }
  finishedSent_ = false;
  update();
}

void MapFlightCompositionView::rebuildStills() {
  stillLayers_.clear();
  for (const MapFlightStill& still : currentStills_) stillLayers_.push_back({still.altitude, still.image, {}, still.credit});
  std::sort(stillLayers_.begin(), stillLayers_.end(),
            [](const StillLayer& a, const StillLayer& b) { return a.altitude > b.altitude; });
  if (!didAnimate_) setInitialState();
}

std::vector<double> MapFlightCompositionView::layerAltitudes() const {
  std::vector<double> altitudes;
  for (const StillLayer& layer : stillLayers_) altitudes.push_back(layer.altitude);
  return altitudes;
}

void MapFlightCompositionView::startFlight(std::optional<QDateTime> start) {
  if (didAnimate_) return;
  didAnimate_ = true;
  finishedSent_ = false;
  delay_ = 0;
  if (start) delay_ = std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(*start)) / 1000.0;
  // Only stills with a layer take part, so the globe never dissolves into stills that are not there.
  flight_ = MapFlightTimeline::flight(layerAltitudes(), currentFinalAltitude_);
  clock_.start();
  frames_->start();
  update();
}

void MapFlightCompositionView::reloadGlobe() {
  globe_ = MapGlobePictures::image(currentLatitude_, currentLongitude_);
  update();
}

void MapFlightCompositionView::holdAt(std::optional<double> seconds) {
  held_ = seconds;
  update();
}

double MapFlightCompositionView::flightSeconds() const {
  if (held_) return *held_;
  return clock_.isValid() ? clock_.elapsed() / 1000.0 - delay_ : 0;
}

std::pair<QString, double> MapFlightCompositionView::creditShown() const {
  const MapFlightTimeline::Sample s = currentSample();
  std::pair<QString, double> shown;
  for (const StillLayer& layer : stillLayers_) {
    const auto opacity = s.stillOpacity.find(layer.altitude);
    if (layer.credit.isEmpty() || layer.image.isNull() || opacity == s.stillOpacity.end()) continue;
    if (opacity->second > shown.second) shown = {layer.credit, std::min(opacity->second, 1.0)};
  }
  return shown;
}

MapFlightTimeline::Sample MapFlightCompositionView::currentSample() const {
  if (!didAnimate_ || flight_.empty()) return still_;
  return MapFlightTimeline::at(flight_, flightSeconds());
}

bool MapFlightCompositionView::hasFinished() const {
  return didAnimate_ && flightSeconds() >= MapFlightTimeline::kDuration;
}

QRectF MapFlightCompositionView::globeRect() const {
  const double g = 0.94 * std::min(width(), height());
  return QRectF(width() / 2.0 - g / 2, height() / 2.0 - g / 2, g, g);
}

void MapFlightCompositionView::layoutCountry() {
  const QRectF globe = globeRect();
  countryPosition_ = globe.center();
  if (!anchor_ || std::isnan(currentLatitude_)) return;
  // The anchor on the globe facing the current place, straight on, north up.
  const double r = globe.width() / 2;
  const double phi = currentLatitude_ * kDegrees, lambda = currentLongitude_ * kDegrees;
  const double phiA = anchor_->latitude * kDegrees, lambdaA = anchor_->longitude * kDegrees;
  const double x = r * std::cos(phiA) * std::sin(lambdaA - lambda);
  const double y = r * (std::sin(phiA) * std::cos(phi) - std::cos(phiA) * std::sin(phi) * std::cos(lambdaA - lambda));
  countryPosition_ = QPointF(globe.center().x() + x, globe.center().y() - y);
}

void MapFlightCompositionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stars_ = drawStars(size());
  layoutCountry();
}

QImage MapFlightCompositionView::drawStars(QSize size) {
  const int w = std::max(1, size.width()), h = std::max(1, size.height());
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // A fixed 64-bit congruential generator (Knuth's MMIX constants) seeded with "OrvaneSk": the
  // same sky on every run, only stretched by a new size.
  quint64 state = 0;
  for (char c : std::string_view("OrvaneSk")) state = (state << 8) | quint8(c);
  auto draw = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((state >> 33) & 0xFFFF) / 65535.0;
  };
  for (int i = 0; i < 150; ++i) {
    const double x = draw() * w, y = draw() * h;
    const double d = 0.4 + 1.1 * draw();
    const double alpha = 0.12 + 0.5 * draw();
    painter.setBrush(QColor::fromRgbF(1, 1, 1, float(alpha)));
    painter.drawEllipse(QRectF(x, y, d, d));
  }
  return image;
}

bool MapFlightCompositionView::globeCovers(const MapFlightTimeline::Sample& s) const {
  const double side = globeRect().width() * s.globeScale;
  return s.globeOpacity >= 1 && !globe_.isNull() && side / 2 - 2 >= std::hypot(width(), height()) / 2.0;
}

bool MapFlightCompositionView::coversView(const MapFlightTimeline::Sample& s) const {
  if (s.blackOpacity >= 1 || globeCovers(s)) return true;
  for (const auto& [h, opacity] : s.stillOpacity) {
    const auto scale = s.stillScale.find(h);
    const bool hasLayer = std::any_of(stillLayers_.begin(), stillLayers_.end(),
                                      [h](const StillLayer& layer) { return layer.altitude == h && !layer.image.isNull(); });
    if (opacity >= 1 && scale != s.stillScale.end() && scale->second >= 1 && hasLayer) return true;
  }
  return false;
}

void MapFlightCompositionView::tick() {
  update();
  // While the sky is whole nothing beneath shows: the map under the view is not drawn again.
  setAttribute(Qt::WA_OpaquePaintEvent, coversView(currentSample()));
  if (hasFinished() && !held_) {
    frames_->stop();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (!finishedSent_) {
      finishedSent_ = true;
      emit finished();
    }
  }
}

const QImage& MapFlightCompositionView::countryShadow(const QFont& font, qreal dpr) {
  const QString key = countryName_ + QLatin1Char('|') + QString::number(dpr);
  if (countryShadowKey_ == key) return countryShadow_;
  const QFontMetricsF metrics(font);
  constexpr int kPad = 8;  // room for the blur
  const QSizeF size(metrics.horizontalAdvance(countryName_) + 2 * kPad, metrics.height() + 2 * kPad);
  QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, countryName_);
  }
  countryShadow_ = DSImageBlur::gaussian(image, 2 * dpr / 2.0);
  countryShadow_.setDevicePixelRatio(dpr);
  countryShadowKey_ = key;
  return countryShadow_;
}

void MapFlightCompositionView::paintEvent(QPaintEvent*) {
  const MapFlightTimeline::Sample s = currentSample();
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF view = rect();
  // What to draw, bottom to top, and which opaque layer hides everything beneath it: the grown
  // globe, or a still that fills the view. Nothing hidden is drawn, which halves a mid-flight frame.
  struct Layer {
    const QImage* image;
    double opacity;
    double scale;  // view units per picture pixel
  };
  std::vector<Layer> layers;
  size_t firstVisible = 0;  // in layers; black and stars come before the first
  bool skyHidden = false;
  for (const StillLayer& layer : stillLayers_) {  // highest first, so the finest still lies on top
    const auto opacity = s.stillOpacity.find(layer.altitude);
    if (opacity == s.stillOpacity.end() || opacity->second <= 0 || layer.image.isNull()) continue;
    const auto scale = s.stillScale.find(layer.altitude);
    const double k = scale == s.stillScale.end() ? 1 : scale->second;
    const double fill = std::max(view.width() / layer.image.width(), view.height() / layer.image.height());
    if (opacity->second >= 1 && k >= 1) firstVisible = layers.size(), skyHidden = true;
    layers.push_back({&layer.image, opacity->second, fill * k});
  }
  if (s.globeOpacity > 0 && !globe_.isNull()) {
    const double side = globeRect().width() * s.globeScale;
    if (globeCovers(s)) firstVisible = layers.size(), skyHidden = true;
    layers.push_back({&globe_, s.globeOpacity, side / globe_.width()});
  }
  if (!skyHidden && s.blackOpacity > 0) {
    painter.setOpacity(s.blackOpacity);
    painter.fillRect(view, Qt::black);
  }
  if (!skyHidden && s.starOpacity > 0) {
    painter.setOpacity(s.starOpacity);
    painter.drawImage(view, stars_);
  }
  for (size_t i = firstVisible; i < layers.size(); ++i) {
    painter.setOpacity(layers[i].opacity);
    drawCentred(painter, view, *layers[i].image, layers[i].scale);
  }
  // The stills are pictures of a tile server's tiles: its credit shows with them, where the live
  // map shows it, and hands over to the map's own as they fade out.
  if (const auto [credit, strength] = creditShown(); strength > 0) {
    painter.setOpacity(strength);
    mapcanvas::MapCredit::draw(painter, view.adjusted(8, 8, -8, -8), {credit}, Appearance::shared().isDark());
  }
  if (s.countryOpacity > 0 && !countryName_.isEmpty()) {
    painter.setOpacity(s.countryOpacity);
    QFont font = this->font();
    font.setPixelSize(22);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QRectF box(countryPosition_.x() - width() / 2.0, countryPosition_.y() - 17, width(), 34);
    // A soft white shadow one point below: the name drawn white and blurred by a radius of 2.
    const QImage& shadow = countryShadow(font, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const QSizeF shadowSize = QSizeF(shadow.size()) / shadow.devicePixelRatio();
    painter.drawImage(QPointF(box.center().x() - shadowSize.width() / 2, box.center().y() + 1 - shadowSize.height() / 2), shadow);
    painter.setPen(QColor::fromRgbF(0.24f, 0.29f, 0.32f, 0.88f));
    painter.drawText(box, Qt::AlignCenter, countryName_);
  }
  if (s.flashOpacity > 0) {
    painter.setOpacity(s.flashOpacity);
    // The ellipse inscribed in the view: radii of half its width and half its height.
    QRadialGradient flash(QPointF(0.5, 0.5), 0.5);
    flash.setCoordinateMode(QGradient::ObjectMode);
    flash.setColorAt(0, QColor::fromRgbF(0.54f, 0.83f, 1.0f, 0.62f));
    flash.setColorAt(0.16, QColor::fromRgbF(0.28f, 0.59f, 0.95f, 0.14f));
    flash.setColorAt(1, Qt::transparent);
    painter.fillRect(view, flash);
  }
}
