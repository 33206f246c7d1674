#include "MapGlobeSceneView.h"

#include <QPainter>
#include <QPointer>

MapGlobeSceneView::MapGlobeSceneView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  if (auto texture = mapcanvas::GlobeRenderer::sharedTexture()) {
    renderer_.setTexture(std::move(texture));
    return;
  }
  // The picture decodes on a worker; the globe is the sea's colour until it comes.
  [](QPointer<MapGlobeSceneView> self) -> QCoro::Task<> {
    QCoro::Task<std::shared_ptr<const QImage>> loading = mapcanvas::GlobeRenderer::loadSharedTexture();
    std::shared_ptr<const QImage> texture = co_await std::move(loading);
    if (!self || !texture) co_return;
    self->renderer_.setTexture(std::move(texture));
    self->QWidget::update();
    emit self->textureArrived();
  }(this);
}

void MapGlobeSceneView::update(double latitude, double longitude, double progress) {
  const QString key = mapcanvas::GlobeRenderer::orientationKey(latitude, longitude);
  if (key != orientationKey_) {
    orientationKey_ = key;
    orientation_ = mapcanvas::GlobeRenderer::orientation(latitude, longitude);
  }
  view_.fieldOfView = mapcanvas::GlobeRenderer::fieldOfViewForProgress(progress);
  QWidget::update();
}

QImage MapGlobeSceneView::frame() {
  const qreal dpr = devicePixelRatioF();
  QImage image = renderer_.render((QSizeF(size()) * dpr).toSize(), orientation_, view_);
  image.setDevicePixelRatio(dpr);
  return image;
}

void MapGlobeSceneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), frame());
}
