#include "MapGlobeIntro.h"

#include "MapFlightCompositionView.h"
#include "MapFlightSnapshotService.h"
#include "MapGlobeOverlay.h"

#include "design/Appearance.h"
#include "mapcanvas/GlobeRenderer.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

MapGlobeIntro::MapGlobeIntro(QWidget* map, std::shared_ptr<mapcanvas::TileCache> tiles, QString cacheDirectory)
    : QObject(map), map_(map), stills_(new MapFlightSnapshotService(std::move(cacheDirectory), std::move(tiles), this)) {
  map->installEventFilter(this);
  // The map's own floating panels are raised as the page refreshes; the intro stays above them.
  auto* above = new QTimer(this);
  above->setInterval(50);
  connect(above, &QTimer::timeout, this, [this] {
    if (overlay_ && map_ && !map_->children().isEmpty() && map_->children().constLast() != overlay_) overlay_->raise();
  });
  connect(this, &MapGlobeIntro::phaseChanged, above, [above](MapGlobePhase phase) {
    if (phase == MapGlobePhase::hidden) above->stop();
    else above->start();
  });
  connect(stills_, &MapFlightSnapshotService::stillsChanged, this, [this] {
    if (phase_ != MapGlobePhase::hidden) apply();
  });
}

MapGlobeIntro::~MapGlobeIntro() = default;

void MapGlobeIntro::play(MapCoordinate target, double finalAltitude, const QString& label) {
  if (!map_ || Appearance::shared().reduceMotion()) return;
  target_ = target;
  finalAltitude_ = finalAltitude;
  label_ = label;
  const quint64 play = ++plays_;
  stills_->prepare(target, finalAltitude, Appearance::shared().isDark());
  if (!overlay_) {
    overlay_ = new MapGlobeOverlay(map_);
    connect(overlay_, &MapGlobeOverlay::skipRequested, this, &MapGlobeIntro::skip);
    connect(&overlay_->composition(), &MapFlightCompositionView::finished, this, [this] {
      if (phase_ == MapGlobePhase::flying) setPhase(MapGlobePhase::hidden);
    });
  }
  overlay_->setGeometry(map_->rect());
  MapGlobeOverlay::preloadGlobe(target.latitude, target.longitude);
  flightStart_.reset();
  setPhase(MapGlobePhase::idle);
  overlay_->show();
  overlay_->raise();
  QTimer::singleShot(kWaitMs, this, [this, play] {
    if (play != plays_ || phase_ != MapGlobePhase::idle) return;
    flightStart_ = QDateTime::currentDateTimeUtc();
    setPhase(MapGlobePhase::flying);
  });
  // A globe drawn before the earth picture was loaded is sea-coloured: once it is, draw it again.
  if (!mapcanvas::GlobeRenderer::sharedTexture()) {
    [](QPointer<MapGlobeIntro> self, quint64 play) -> QCoro::Task<> {
      QCoro::Task<std::shared_ptr<const QImage>> loading = mapcanvas::GlobeRenderer::loadSharedTexture();
      auto texture = co_await std::move(loading);
      if (!self || !texture || play != self->plays_ || self->phase_ == MapGlobePhase::hidden) co_return;
      self->overlay_->composition().reloadGlobe();
    }(this, play);
  }
}

void MapGlobeIntro::skip() {
  if (phase_ == MapGlobePhase::hidden) return;
  ++plays_;
  setPhase(MapGlobePhase::hidden);
}

void MapGlobeIntro::setPhase(MapGlobePhase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  apply();
  if (phase == MapGlobePhase::hidden && overlay_) overlay_->hide();
  emit phaseChanged(phase);
}

void MapGlobeIntro::apply() {
  if (!overlay_) return;
  overlay_->configure(phase_, flightStart_, label_, target_.latitude, target_.longitude, stills_->stills(),
                      finalAltitude_);
}

bool MapGlobeIntro::eventFilter(QObject* watched, QEvent* event) {
  if (watched == map_ && event->type() == QEvent::Resize && overlay_) overlay_->setGeometry(map_->rect());
  return QObject::eventFilter(watched, event);
}
