#include "MapGlobeOverlay.h"

#include "MapFlightCompositionView.h"
#include "MapGlobePictures.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

MapGlobeOverlay::MapGlobeOverlay(QWidget* parent)
    : QWidget(parent),
      composition_(new MapFlightCompositionView(this)),
      label_(new QLabel(this)),
      skip_(new QPushButton(QStringLiteral("跳过"), this)),
      labelFade_(new QGraphicsOpacityEffect(label_)),
      skipFade_(new QGraphicsOpacityEffect(skip_)),
      chromeFade_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("map.globeIntro"));
  setAttribute(Qt::WA_TranslucentBackground);
  label_->setObjectName(QStringLiteral("map.globeIntro.label"));
  label_->setTextFormat(Qt::PlainText);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(10.5);
  mono.setWeight(QFont::Medium);
  label_->setFont(mono);
  label_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 138); background: transparent;"));
  label_->setGraphicsEffect(labelFade_);
  skip_->setObjectName(QStringLiteral("map.globeIntro.skip"));
  skip_->setFocusPolicy(Qt::NoFocus);
  skip_->setCursor(Qt::PointingHandCursor);
  skip_->setFixedHeight(26);
  QFont small = font();
  small.setPointSizeF(10.5);
  small.setWeight(QFont::Medium);
  skip_->setFont(small);
  skip_->setStyleSheet(QStringLiteral(
      "QPushButton { color: rgba(255, 255, 255, 158); background: rgba(255, 255, 255, 20);"
      " border: 0.5px solid rgba(255, 255, 255, 31); border-radius: 13px; padding: 0 11px; }"
      "QPushButton:hover { background: rgba(255, 255, 255, 36); }"));
  skip_->setGraphicsEffect(skipFade_);
  connect(skip_, &QPushButton::clicked, this, &MapGlobeOverlay::skipRequested);
  chromeFade_->setDuration(220);
  chromeFade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(chromeFade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setChromeOpacity(value.toDouble()); });
}

void MapGlobeOverlay::preloadGlobe(double latitude, double longitude) { MapGlobePictures::preload(latitude, longitude); }

void MapGlobeOverlay::configure(MapGlobePhase phase, std::optional<QDateTime> flightStart, const QString& targetLabel,
                                double targetLatitude, double targetLongitude, const std::vector<MapFlightStill>& stills,
                                double finalAltitude) {
  composition_->configure(phase, flightStart, targetLatitude, targetLongitude, stills, finalAltitude);
  fullLabel_ = targetLabel;
  label_->setVisible(!targetLabel.isEmpty());
  placeChrome();
  // The chrome answers changes of phase, not the first phase it is given.
  const bool changed = seenPhase_ && *seenPhase_ != phase;
  seenPhase_ = phase;
  phase_ = phase;
  if (!changed) return;
  const quint64 change = ++phaseChanges_;
  if (phase == MapGlobePhase::idle) {
    chromeFade_->stop();
    setChromeOpacity(1);
  } else if (phase == MapGlobePhase::flying) {
    QTimer::singleShot(420, this, [this, change] {
      if (change != phaseChanges_) return;
      chromeFade_->stop();
      chromeFade_->setStartValue(chromeOpacity_);
      chromeFade_->setEndValue(0.0);
      chromeFade_->start();
    });
  }
}

void MapGlobeOverlay::setChromeOpacity(double opacity) {
  chromeOpacity_ = opacity;
  labelFade_->setOpacity(opacity);
  skipFade_->setOpacity(opacity);
}

void MapGlobeOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  composition_->setGeometry(rect());
  placeChrome();
}

void MapGlobeOverlay::placeChrome() {
  skip_->adjustSize();
  skip_->move(width() - 22 - skip_->width(), height() - 22 - skip_->height());
  // One line, cut short with an ellipsis before it reaches the capsule.
  const int room = std::max(0, skip_->x() - 42 - 16);
  label_->setText(label_->fontMetrics().elidedText(fullLabel_, Qt::ElideRight, room));
  label_->adjustSize();
  label_->move(42, height() - 42 - label_->height());
}
