// How long the yearbook takes over the facets of a library of 100,000 photos: the arcs of
// every dimension worked out from the facets (200 cameras, 30 years, 40 scenes), the active
// arc and backdrop colours, as every repaint asks for them; and the poster rendered at 2×
// and encoded as PNG, as the export does.
//
//   QT_QPA_PLATFORM=offscreen lumen-atlas-bench [photos] [rounds]

#include "atlas/LumenAtlasModel.h"
#include "atlas/LumenExhibitionPoster.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// `photos` spread over `keys` values with a long tail, the way cameras and lenses spread.
GalleryFacetsFull::Counts spread(const QString& prefix, int keys, qint64 photos) {
  GalleryFacetsFull::Counts counts;
  double weights = 0;
  for (int k = 1; k <= keys; ++k) weights += 1.0 / k;
  for (int k = 1; k <= keys; ++k) counts.insert(prefix + QString::number(k), std::max<qint64>(1, qint64(photos / weights / k)));
  return counts;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const qint64 photos = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000;
  const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 200;

  GalleryFacetsFull facets;
  facets.cameras = spread(QStringLiteral("Camera "), 200, photos);
  facets.years = spread(QStringLiteral("20"), 30, photos);
  facets.categories = spread(QStringLiteral("场景"), 40, photos);
  facets.sources = spread(QStringLiteral("来源"), 12, photos);
  const NativeStats stats;

  std::vector<double> model;
  std::vector<LumenSegment> segments;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer timer;
    timer.start();
    for (LumenDimension d : LumenDimensions::allCases()) {
      segments = LumenAtlasModel::segments(LumenAtlasModel::rawDistribution(d, facets, stats).entries);
      const auto active = LumenAtlasModel::activeSegment(segments, QStringLiteral("Camera 3"), std::nullopt);
      (void)LumenAtlasModel::ambientColors(active, true);
    }
    model.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("arcs of all three dimensions over %lld photos: median %.3f ms, worst %.3f ms (%d rounds)\n",
              static_cast<long long>(photos), median(model), *std::max_element(model.begin(), model.end()), rounds);

  LumenExhibitionPoster::Content content;
  content.totalPhotos = photos;
  content.sizeText = QStringLiteral("812.4 GB");
  content.dimensionTitle = QStringLiteral("镜头铭牌");
  content.segments = LumenAtlasModel::segments(LumenAtlasModel::rawDistribution(LumenDimension::camera, facets, stats).entries);
  QImage photo(640, 427, QImage::Format_RGB32);
  QPainter paint(&photo);
  paint.fillRect(photo.rect(), QLinearGradient(0, 0, 640, 427));
  paint.end();
  content.heroImage = photo;
  content.stripImages = {photo, photo, photo, photo};
  std::vector<double> poster;
  for (int r = 0; r < 5; ++r) {
    content.isDark = r % 2 == 0;
    QElapsedTimer timer;
    timer.start();
    const QImage image = LumenExhibitionPoster::render(content);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    poster.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("poster rendered and encoded (1200 x 1600 PNG): median %.1f ms, worst %.1f ms\n", median(poster),
              *std::max_element(poster.begin(), poster.end()));
  return 0;
}
