// The memory-map studio's drawing, by hand: each command writes pictures to look at.

#include "mapstudio/MapRegionTheme.h"
#include "mapstudio/WatercolorMapStylizer.h"
#include "mapstudio/WatercolorPaperAtmosphereOverlay.h"

#include "mapcanvas/Geo.h"
#include "mapcanvas/MapSnapshotter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

QTextStream& out() {
  static QTextStream stream(stdout);
  return stream;
}

QColor colour(const MapPaintColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

// The studio's snapshot of a city: 960 × 620 poster points × 1.4, north-south span given.
mapcanvas::SnapshotOptions cityOptions(double lat, double lon, double spanKm) {
  using namespace mapcanvas;
  SnapshotOptions options;
  options.size = QSize(1344, 868);
  const double perMeter = mapPointsPerMeterAtLatitude(lat);
  const double h = spanKm * 1000 * perMeter;
  const double w = h * options.size.width() / options.size.height();
  const MapPoint middle = mapPointFor({lat, lon});
  options.mapRect = MapRect{middle.x - w / 2, middle.y - h / 2, w, h};
  options.camera = Camera{{lat, lon}, spanKm * 1000};
  options.showsPlaceLabels = true;
  options.timeout = std::chrono::milliseconds(20000);
  return options;
}

// The theme's palette, its glaze tints, and each palette colour as the stylizer sorts and
// paints it, one swatch row each.
QImage paletteChart(MapRegionTheme theme) {
  const auto& p = MapRegionThemes::paintPalette(theme);
  const std::pair<const char*, MapPaintColor> swatches[] = {
      {"land", p.land}, {"water", p.water}, {"waterDeep", p.waterDeep}, {"park", p.park},
      {"road", p.road}, {"coastInk", p.coastInk}, {"treeInk", p.treeInk}};
  QImage chart(980, 520, QImage::Format_RGB32);
  chart.fill(Qt::white);
  QPainter painter(&chart);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(20, 24, QStringLiteral("palette · %1").arg(MapRegionThemes::rawValue(theme)));
  const char* classNames[] = {"land", "water", "park", "road", "ink"};
  int x = 20;
  for (const auto& [name, c] : swatches) {
    painter.fillRect(x, 40, 120, 80, colour(c));
    const auto k = WatercolorMapStylizer::classify(int(c.red * 255), int(c.green * 255), int(c.blue * 255));
    painter.drawText(x, 138, QString::fromLatin1(name));
    painter.drawText(x, 154, QStringLiteral("→ %1").arg(QString::fromLatin1(classNames[k.pixelClass])));
    x += 135;
  }
  painter.drawText(20, 190, QStringLiteral("glaze tints (day / night)"));
  for (int night = 0; night < 2; ++night) {
    const auto tints = WatercolorMapStylizer::regionalGlazeTints(theme, night == 1);
    for (int i = 0; i < 4; ++i) painter.fillRect(20 + i * 70 + night * 320, 200, 60, 50, colour(tints[size_t(i)]));
  }
  // Each palette colour as a flat snapshot, painted by day and by night.
  painter.drawText(20, 282, QStringLiteral("painted (day above, night below)"));
  x = 20;
  for (const auto& [name, c] : swatches) {
    QImage flat(120, 90, QImage::Format_RGB32);
    flat.fill(colour(c));
    painter.drawImage(x, 292, WatercolorMapStylizer::paint(flat, theme, false).copy(0, 0, 120, 100));
    painter.drawImage(x, 400, WatercolorMapStylizer::paint(flat, theme, true).copy(0, 0, 120, 100));
    x += 135;
  }
  return chart;
}

QCoro::Task<int> stylize(const QStringList& args, const QCommandLineParser& parser) {
  if (args.size() < 2) {
    out() << "usage: map-studio-art stylize <outdir> [--lat --lon --span-km --theme --night]\n";
    co_return 2;
  }
  const QDir dir(args[1]);
  QDir().mkpath(dir.path());
  const auto theme = MapRegionThemes::fromRawValue(parser.value("theme")).value_or(MapRegionTheme::JapanWashi);
  const bool night = parser.isSet("night");
  mapcanvas::MapSnapshotter snapshotter(
      cityOptions(parser.value("lat").toDouble(), parser.value("lon").toDouble(), parser.value("span-km").toDouble()));
  const mapcanvas::MapSnapshot snapshot = co_await snapshotter.start();
  if (snapshot.isNull()) {
    out() << "no snapshot: " << snapshot.error() << "\n";
    co_return 1;
  }
  snapshot.image().save(dir.filePath("snapshot.png"));
  QElapsedTimer timer;
  timer.start();
  const QImage painting = WatercolorMapStylizer::stylize(snapshot.image(), theme, night, QStringLiteral("tool"));
  const qint64 ms = timer.elapsed();
  QImage withPaper = painting.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&withPaper);
    WatercolorPaperAtmosphereOverlay::paint(painter, QRectF(QPointF(0, 0), withPaper.deviceIndependentSize()), night);
  }
  const QString base = QStringLiteral("watercolour-%1%2").arg(MapRegionThemes::rawValue(theme), night ? "-night" : "");
  painting.save(dir.filePath(base + ".png"));
  withPaper.save(dir.filePath(base + "-paper.png"));
  paletteChart(theme).save(dir.filePath("palette-" + MapRegionThemes::rawValue(theme) + ".png"));
  // How the snapshot's pixels were sorted: a share per class.
  int counts[5] = {};
  const QImage rgb = snapshot.image().convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) ++counts[WatercolorMapStylizer::classify(line[3 * x], line[3 * x + 1], line[3 * x + 2]).pixelClass];
  }
  const double total = double(rgb.width()) * rgb.height();
  out() << QStringLiteral("snapshot %1x%2 (%3), painted in %4 ms; land %5% water %6% park %7% road %8% ink %9%\n")
               .arg(rgb.width()).arg(rgb.height()).arg(snapshot.isFullyRendered() ? "complete" : snapshot.error())
               .arg(ms).arg(100 * counts[0] / total, 0, 'f', 1).arg(100 * counts[1] / total, 0, 'f', 1)
               .arg(100 * counts[2] / total, 0, 'f', 1).arg(100 * counts[3] / total, 0, 'f', 1)
               .arg(100 * counts[4] / total, 0, 'f', 1);
  out() << "wrote " << dir.path() << "/{snapshot,"<< base << "," << base << "-paper,palette-"
        << MapRegionThemes::rawValue(theme) << "}.png\n";
  co_return 0;
}

QCoro::Task<int> run(QStringList args, const QCommandLineParser* parser) {
  const QString command = args.value(0);
  if (command == "stylize") co_return co_await stylize(args, *parser);
  out() << "commands: stylize\n";
  co_return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("command", "stylize | sheet | landmarks | artlab");
  parser.addOption({"lat", "latitude", "deg", "35.0116"});
  parser.addOption({"lon", "longitude", "deg", "135.7681"});
  parser.addOption({"span-km", "north-south span of the snapshot", "km", "9"});
  parser.addOption({"theme", "region theme", "raw", "japanWashi"});
  parser.addOption({"night", "night mode"});
  parser.addHelpOption();
  parser.process(app);
  int status = 2;
  auto task = run(parser.positionalArguments(), &parser);
  auto finish = [&](int s) {
    status = s;
    QCoreApplication::quit();
  };
  task.then(finish);
  app.exec();
  return status;
}
