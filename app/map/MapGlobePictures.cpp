#include "MapGlobePictures.h"

#include "mapcanvas/GlobeRenderer.h"

#include <QCache>

namespace MapGlobePictures {

namespace {
// About 5.8 MB each; the intro needs one or two.
QCache<QString, QImage>& cache() {
  static QCache<QString, QImage> pictures(4);
  return pictures;
}
int drawnCount = 0;

QImage draw(double latitude, double longitude, std::shared_ptr<const QImage> texture) {
  ++drawnCount;
  // One renderer keeps the disk's geometry from picture to picture (main thread only).
  static mapcanvas::GlobeRenderer renderer;
  renderer.setTexture(std::move(texture));
  mapcanvas::GlobeRenderer::View view;
  view.projection = mapcanvas::GlobeRenderer::Projection::orthographic;
  return renderer.render(QSize(kSide, kSide), mapcanvas::GlobeRenderer::orientation(latitude, longitude), view);
}
}  // namespace

QString key(double latitude, double longitude) { return QString::asprintf("globe_%.4f_%.4f", latitude, longitude); }

void preload(double latitude, double longitude) { image(latitude, longitude); }

QImage image(double latitude, double longitude) {
  const QString k = key(latitude, longitude);
  if (const QImage* held = cache().object(k)) return *held;
  auto texture = mapcanvas::GlobeRenderer::sharedTexture();
  QImage picture = draw(latitude, longitude, texture);
  if (texture) cache().insert(k, new QImage(picture), 1);
  return picture;
}

int drawn() { return drawnCount; }

}  // namespace MapGlobePictures
