// The memory-map studio's drawing, by hand: each command writes pictures to look at.

#include "vision/HandDrawnLandmarkKind.h"
#include "mapstudio/LandmarkMarkerPainter.h"
#include "vision/MapRegionTheme.h"
#include "mapstudio/MiniStrollerFigure.h"
#include "vision/HttpLocalSearchProvider.h"
#include "vision/OnlineLandmarkEnricher.h"
#include "mapstudio/PhotoArtLab.h"
#include "mapstudio/RegionalBackdropPainter.h"
#include "mapstudio/WatercolorMapStylizer.h"
#include "mapstudio/WatercolorPaperAtmosphereOverlay.h"

#include "vision/OnDeviceArtEngine.h"
#include "vision/ServiceSceneObservations.h"
#include "vision/TextRecognizer.h"

#include "core/ServiceHttp.h"
#include "mapcanvas/Geo.h"
#include "mapcanvas/MapSnapshotter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextStream>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

// One stream shared by all commands, so their output keeps its order in a single buffer. Text may
// stay in that buffer until the stream is destroyed at program exit.
QTextStream& out() {
  static QTextStream stream(stdout);
  return stream;
}

// The channels are fractions from 0 to 1, the range fromRgbF expects.
QColor colour(const MapPaintColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)); }

// The studio's snapshot of a city: 960 × 620 poster points × 1.4, north-south span given.
mapcanvas::SnapshotOptions cityOptions(double lat, double lon, double spanKm) {
  using namespace mapcanvas;
  SnapshotOptions options;
  options.size = QSize(1344, 868);
  // Map points per metre change with latitude. The scale is taken at the centre, so the span asked
  // for holds there and is only approximate towards the north and south edges.
  const double perMeter = mapPointsPerMeterAtLatitude(lat);
  const double h = spanKm * 1000 * perMeter;
  // The width follows from the picture's proportions, so the map is not stretched: a 9 km span
  // covers 9 × 1344 / 868, about 13.9 km, from west to east.
  const double w = h * options.size.width() / options.size.height();
  const MapPoint middle = mapPointFor({lat, lon});
  // The rectangle starts at its corner, so half of each side is taken off to put the given point
  // in the middle.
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
  // Seven swatches at a step of 135 start at 20 and end at 830 + 120 = 950, and the lowest row
  // ends at 400 + 100 = 500. An eighth colour would need a wider chart.
  QImage chart(980, 520, QImage::Format_RGB32);
  chart.fill(Qt::white);
  QPainter painter(&chart);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(20, 24, QStringLiteral("palette · %1").arg(MapRegionThemes::rawValue(theme)));
  // Indexed by pixelClass, so the order must match the stylizer's class numbers 0 to 4. The counts
  // in stylize rely on the same order.
  const char* classNames[] = {"land", "water", "park", "road", "ink"};
  int x = 20;
  for (const auto& [name, c] : swatches) {
    painter.fillRect(x, 40, 120, 80, colour(c));
    // The fractions are scaled to bytes and truncated: 0.5 gives 127.
    const auto k = WatercolorMapStylizer::classify(int(c.red * 255), int(c.green * 255), int(c.blue * 255));
    painter.drawText(x, 138, QString::fromLatin1(name));
    painter.drawText(x, 154, QStringLiteral("→ %1").arg(QString::fromLatin1(classNames[k.pixelClass])));
    x += 135;
  }
  painter.drawText(20, 190, QStringLiteral("glaze tints (day / night)"));
  for (int night = 0; night < 2; ++night) {
    const auto tints = WatercolorMapStylizer::regionalGlazeTints(theme, night == 1);
    // The four day tints end at x = 290 and the night tints start at 340, so the groups stay
    // apart. The list must hold at least four tints.
    for (int i = 0; i < 4; ++i) painter.fillRect(20 + i * 70 + night * 320, 200, 60, 50, colour(tints[size_t(i)]));
  }
  // Each palette colour as a flat snapshot, painted by day and by night.
  painter.drawText(20, 282, QStringLiteral("painted (day above, night below)"));
  // The first loop moved x past the last swatch. Starting again at 20 puts each painted sample
  // under its own colour.
  x = 20;
  for (const auto& [name, c] : swatches) {
    QImage flat(120, 90, QImage::Format_RGB32);
    flat.fill(colour(c));
    // The crop keeps each sample within 120 × 100, whatever size the painter returns. It then
    // stays inside its 135-wide column, and the day row ends at 392, above the night row at 400.
    painter.drawImage(x, 292, WatercolorMapStylizer::paint(flat, theme, false).copy(0, 0, 120, 100));
    painter.drawImage(x, 400, WatercolorMapStylizer::paint(flat, theme, true).copy(0, 0, 120, 100));
    x += 135;
  }
  return chart;
}

// Writes the raw snapshot, the painting, the painting with paper and the palette chart, then
// prints how the pixels were sorted. Both parameters are references held across a suspension: run
// awaits this call in place, so its own argument list and main's parser outlive it.
QCoro::Task<int> stylize(const QStringList& args, const QCommandLineParser& parser) {
  // args[0] is the command itself, so the output folder is args[1].
  if (args.size() < 2) {
    out() << "usage: map-studio-art stylize <outdir> [--lat --lon --span-km --theme --night]\n";
    co_return 2;
  }
  const QDir dir(args[1]);
  QDir().mkpath(dir.path());
  // A theme name that is not recognised falls back to JapanWashi without a message.
  const auto theme = MapRegionThemes::fromRawValue(parser.value("theme")).value_or(MapRegionTheme::JapanWashi);
  const bool night = parser.isSet("night");
  mapcanvas::MapSnapshotter snapshotter(
      cityOptions(parser.value("lat").toDouble(), parser.value("lon").toDouble(), parser.value("span-km").toDouble()));
  const mapcanvas::MapSnapshot snapshot = co_await snapshotter.start();
  // Only a null snapshot ends the command. One that is not fully rendered is still painted, and
  // its error text then takes the place of "complete" in the summary.
  if (snapshot.isNull()) {
    out() << "no snapshot: " << snapshot.error() << "\n";
    co_return 1;
  }
  snapshot.image().save(dir.filePath("snapshot.png"));
  QElapsedTimer timer;
  // Started after the snapshot has arrived, so the time printed is that of the painting alone.
  timer.start();
  const QImage painting = WatercolorMapStylizer::stylize(snapshot.image(), theme, night, QStringLiteral("tool"));
  const qint64 ms = timer.elapsed();
  // The paper is drawn on a copy, so that the bare painting can be saved beside it.
  QImage withPaper = painting.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&withPaper);
    // The painter works in device-independent units. With a pixel ratio of 2, an image 2688 pixels
    // wide is 1344 units wide, and the pixel size would make the overlay too large.
    WatercolorPaperAtmosphereOverlay::paint(painter, QRectF(QPointF(0, 0), withPaper.deviceIndependentSize()), night);
  }
  // With the theme japanWashi at night the base is watercolour-japanWashi-night, so pictures of
  // several themes, by day and by night, can share a folder.
  const QString base = QStringLiteral("watercolour-%1%2").arg(MapRegionThemes::rawValue(theme), night ? "-night" : "");
  painting.save(dir.filePath(base + ".png"));
  withPaper.save(dir.filePath(base + "-paper.png"));
  paletteChart(theme).save(dir.filePath("palette-" + MapRegionThemes::rawValue(theme) + ".png"));
  // How the snapshot's pixels were sorted: a share per class.
  int counts[5] = {};
  // This format stores three bytes per pixel in the order red, green, blue on every machine, which
  // the 3 * x indexing below relies on. Rows can end in padding, so each one is fetched through
  // constScanLine.
  const QImage rgb = snapshot.image().convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    // pixelClass is used directly as an index, so it must stay within 0 to 4. A new class needs a
    // larger array and another figure in the summary.
    for (int x = 0; x < rgb.width(); ++x) ++counts[WatercolorMapStylizer::classify(line[3 * x], line[3 * x + 1], line[3 * x + 2]).pixelClass];
  }
  // The first factor is made a double, so the product is not computed in int and the shares below
  // are not cut to whole numbers.
  const double total = double(rgb.width()) * rgb.height();
  // Each arg() fills the lowest marker still left, so the calls must follow the order %1 to %9.
  // The percent sign after %5 to %9 is printed as it stands.
  out() << QStringLiteral("snapshot %1x%2 (%3), painted in %4 ms; land %5% water %6% park %7% road %8% ink %9%\n")
               .arg(rgb.width()).arg(rgb.height()).arg(snapshot.isFullyRendered() ? "complete" : snapshot.error())
               .arg(ms).arg(100 * counts[0] / total, 0, 'f', 1).arg(100 * counts[1] / total, 0, 'f', 1)
               .arg(100 * counts[2] / total, 0, 'f', 1).arg(100 * counts[3] / total, 0, 'f', 1)
               .arg(100 * counts[4] / total, 0, 'f', 1);
  out() << "wrote " << dir.path() << "/{snapshot,"<< base << "," << base << "-paper,palette-"
        << MapRegionThemes::rawValue(theme) << "}.png\n";
  co_return 0;
}


// Every pictogram in every state, the five backdrops, the compass and the stroller.
int sheet(const QStringList& args) {
  if (args.size() < 2) {
    out() << "usage: map-studio-art sheet <out.png>\n";
    return 2;
  }
  const QColor accent = colour(MapRegionThemes::routeColor(MapRegionTheme::JapanWashi));
  // The kinds fill two groups of rows side by side, and each kind takes one row of five states.
  const auto kinds = HandDrawnLandmarkKinds::all();
  constexpr int kCell = 150, kColumns = 5;
  // Rounded up so that an odd count fits: 13 kinds give 7 rows, with kinds 0 to 6 on the left and
  // 7 to 12 on the right.
  const int half = (int(kinds.size()) + 1) / 2;
  const int gridH = 40 + half * kCell;
  const int backdropsY = gridH + 40;
  // Leaves room for two rows of backdrops, 330 high each, which is enough for six at three to a
  // row.
  const int figuresY = backdropsY + 2 * 330 + 40;
  // The width is 2 × 5 × 150 + 60 = 1560. The backdrops need 20 + 2 × 500 + 480 = 1500 and fit
  // within it.
  QImage image(2 * kColumns * kCell + 60, figuresY + 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 232, 222));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setPixelSize(11);
  // The headings of the five columns. Their order must match the cases of the switch below.
  const char* states[] = {"plain", "badge+label", "hovered", "highlighted", "scale 2"};
  for (int half_i = 0; half_i < 2; ++half_i) {
    for (int c = 0; c < kColumns; ++c) {
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(QRectF(20 + (half_i * kColumns + c) * kCell, 10, kCell, 20), Qt::AlignCenter, states[c]);
    }
  }
  for (int i = 0; i < int(kinds.size()); ++i) {
    const int row = i % half, group = i / half;
    const HandDrawnLandmarkKind kind = kinds[size_t(i)];
    for (int c = 0; c < kColumns; ++c) {
      const QRectF cell(20 + (group * kColumns + c) * kCell, 40 + row * kCell, kCell, kCell);
      // The inset of 2 on each side leaves a thin gap between neighbouring cells.
      painter.fillRect(cell.adjusted(2, 2, -2, -2), QColor(250, 248, 242));
      LandmarkMarkerStyle style;
      style.accent = accent;
      LandmarkMarkerPose pose;
      // Style and pose are made anew for each cell, so no state leaks into the next column. Column
      // 0 takes the default branch and shows the marker with only the accent set.
      switch (c) {
        case 1: style.badgeNumber = i + 1; style.label = HandDrawnLandmarkKinds::rawValue(kind); break;
        case 2: pose = LandmarkMarkerPose::of(true, false); style.label = QStringLiteral("悬停"); break;
        case 3:
          pose = LandmarkMarkerPose::of(false, true);
          style.highlighted = true;
          style.label = QStringLiteral("第 %1 站").arg(i + 1);
          // Fixed at 12, so that a badge with two digits is drawn in every row; column 1 carries
          // the running number.
          style.badgeNumber = 12;
          break;
        case 4: style.scale = 2; break;
        default: break;
      }
      LandmarkMarkerPainter::paint(painter, cell.center() + QPointF(0, 8), kind, style, pose);
    }
  }
  // The backdrops at their poster size, shown at half size.
  int b = 0;
  for (MapRegionTheme theme : MapRegionThemes::kAll) {
    // The shift and the scale must not reach the caption or the next backdrop, so they are undone
    // right after the painting.
    painter.save();
    // Three to a row: the fourth theme has b = 3 and lands in column 0 of row 1, at x = 20 and 330
    // below the first.
    painter.translate(20 + (b % 3) * 500, backdropsY + (b / 3) * 330);
    // 960 × 620 becomes 480 × 310, which leaves 20 free in each 500 × 330 place for the gap and
    // the caption.
    painter.scale(0.5, 0.5);
    painter.fillRect(QRectF(0, 0, 960, 620), QColor(248, 244, 234));
    RegionalBackdropPainter::paint(painter, QSizeF(960, 620), theme, colour(MapRegionThemes::routeColor(theme)));
    painter.restore();
    painter.setPen(Qt::black);
    // Drawn after the restore, so the text is at full size. Its baseline lies 326 down, between
    // the picture's end at 310 and the next row at 330.
    painter.drawText(QPointF(24 + (b % 3) * 500, backdropsY + (b / 3) * 330 + 326), MapRegionThemes::rawValue(theme));
    ++b;
  }
  // The compass is drawn at 46 and at twice that size, in the sixth place of the grid, which five
  // backdrops leave free.
  CompassRoseBadge::paint(painter, QRectF(1040, backdropsY + 400, 46, 46), accent);
  CompassRoseBadge::paint(painter, QRectF(1110, backdropsY + 390, 92, 92), accent);
  // The stroller at phases 0, π/2, 3π/2, facing right then left, at twice its size.
  const qreal phases[] = {0, M_PI / 2, 3 * M_PI / 2};
  int f = 0;
  for (bool left : {false, true}) {
    for (qreal phase : phases) {
      painter.save();
      // f counts through both loops, so the six figures stand in one row: three facing right, then
      // three facing left.
      painter.translate(20 + f * 120, figuresY);
      painter.scale(2, 2);
      MiniStrollerFigure::paint(painter, QRectF(4, 4, MiniStrollerFigure::kWidth, MiniStrollerFigure::kHeight), phase,
                                left, accent);
      painter.restore();
      ++f;
    }
  }
  // The painter would otherwise stay active on the image until the function returns. It has to be
  // finished before the image is saved.
  painter.end();
  if (!image.save(args[1])) {
    out() << "cannot write " << args[1] << "\n";
    return 1;
  }
  out() << "wrote " << args[1] << " (" << image.width() << "x" << image.height() << ")\n";
  return 0;
}

// The art lab's pieces for one photo, with what the service's scene classifier sees in it when
// the service runs and the photo is in its library.
QCoro::Task<int> artlab(QStringList args, const QCommandLineParser* parser) {
  if (args.size() < 3) {
    out() << "usage: map-studio-art artlab <photo> <outdir> [--place name]\n";
    co_return 2;
  }
  const QString photoPath = args[1];
  const QDir dir(args[2]);
  QDir().mkpath(dir.path());
  // The remaining steps all need the decoded photo, so a null image ends the command with 1 before
  // the scene classifier is asked.
  const QImage photo = co_await OnDeviceArtEngine::loadPhoto(photoPath, 4096, ServiceHttp::defaultBaseUrl());
  if (photo.isNull()) {
    out() << "cannot read " << photoPath << "\n";
    co_return 1;
  }
  const ServiceSceneObservations scenes(ServiceHttp::defaultBaseUrl());
  // The path is made absolute because the service is a separate process and does not share this
  // tool's working folder.
  const std::vector<SceneObservation> seen = co_await scenes.observe(QFileInfo(photoPath).absoluteFilePath());
  QElapsedTimer timer;
  // Loading the photo and asking the service are already over here, so the time covers only the
  // art lab's own work.
  timer.start();
  const OnDeviceArtArtifacts a = PhotoArtLab::process(photo, parser->value("place"), seen, TextRecognizer::shared());
  const qint64 ms = timer.elapsed();
  a.originalImage.save(dir.filePath("original.png"));
  // Optional piece: the file is written only when the lab produced a cutout. The silhouettes below
  // are handled the same way.
  if (a.subjectCutout) a.subjectCutout->save(dir.filePath("cutout.png"));
  a.focalCropImage.save(dir.filePath("focal-crop.png"));
  a.watercolorMiniImage.save(dir.filePath("mini.png"));
  a.pencilSketchImage.save(dir.filePath("sketch.png"));
  if (a.silhouetteBackground) a.silhouetteBackground->save(dir.filePath("silhouettes.png"));
  const auto rect = a.subjectBoundingRect;
  // The results that are not pictures. The observation count is cast because QJsonValue has no
  // constructor for size_t.
  const QJsonObject json{
      {"archetype", PhotoArtLab::rawValue(a.archetype)},
      {"labels", QJsonArray::fromStringList(a.semanticLabels)},
      {"texts", QJsonArray::fromStringList(a.recognizedTexts)},
      {"title", a.poeticTitle},
      {"caption", a.poeticCaption},
      {"hasTrueSubjectCutout", a.hasTrueSubjectCutout},
      {"subjectBoundingRect", QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()}},
      {"paperTint", a.dominantPaperTint.name()},
      {"accent", a.accentColor.name()},
      {"sceneObservations", int(seen.size())},
      {"milliseconds", ms},
  };
  QFile file(dir.filePath("artifacts.json"));
  // When the file cannot be opened, the same JSON still goes to stdout on the next line.
  if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(json).toJson());
  out() << QJsonDocument(json).toJson();
  co_return 0;
}

// The enricher's merged list for a place: from the settings, or from the addresses given.
QCoro::Task<int> landmarks(const QCommandLineParser* parser) {
  const MapCoordinate center{parser->value("lat").toDouble(), parser->value("lon").toDouble()};
  const double radius = parser->value("radius").toDouble();
  const auto theme = MapRegionThemes::fromRawValue(parser->value("theme")).value_or(MapRegionTheme::JapanWashi);
  OnlineLandmarkSources sources;
  // One address is enough to set the saved settings aside completely. With only --zh given, the
  // other three sources become empty URLs and are not filled from the settings.
  const bool given = parser->isSet("zh") || parser->isSet("en") || parser->isSet("osm") || parser->isSet("local");
  if (given) {
    sources.encyclopediaZh = OutsideSources::usableBase(parser->value("zh")).value_or(QUrl());
    sources.encyclopediaEn = OutsideSources::usableBase(parser->value("en")).value_or(QUrl());
    sources.mapFeatures = OutsideSources::usableBase(parser->value("osm")).value_or(QUrl());
    sources.localSearch = OutsideSources::usableBase(parser->value("local")).value_or(QUrl());
  } else {
    sources = OnlineLandmarkSources::fromSettings();
  }
  // Stays null when there is no local-search address. The enricher gets only a plain pointer; the
  // provider is owned here, in the coroutine's frame, and so lives until the awaited fetch has
  // finished.
  std::unique_ptr<LocalSearchProvider> local;
  if (!sources.localSearch.isEmpty()) local = std::make_unique<HttpLocalSearchProvider>(sources.localSearch);
  QElapsedTimer timer;
  timer.start();
  const auto found = co_await OnlineLandmarkEnricher::fetchRegionalLandmarks(center, radius, theme,
                                                                            parser->value("limit").toInt(), sources,
                                                                            local.get());
  QJsonArray list;
  for (const auto& l : found) {
    list.append(QJsonObject{{"id", l.id()}, {"name", l.name}, {"subtitle", l.subtitle}, {"latitude", l.latitude},
                            {"longitude", l.longitude}, {"kind", HandDrawnLandmarkKinds::rawValue(l.kind)},
                            {"source", l.source}});
  }
  out() << QJsonDocument(list).toJson();
  // This line follows the JSON on the same stream, so a program that parses the output must drop
  // it first.
  out() << "(" << found.size() << " in " << timer.elapsed() << " ms)\n";
  co_return 0;
}

// Picks the command by its first word and passes on its exit code. The arguments are taken by
// value, so they live in the coroutine's frame across suspensions. The parser is only pointed to
// and must outlive the task, which holds because main waits for the result.
QCoro::Task<int> run(QStringList args, const QCommandLineParser* parser) {
  // value(0) gives an empty string when there are no arguments, so a bare call ends at the list of
  // commands with code 2.
  const QString command = args.value(0);
  if (command == "stylize") co_return co_await stylize(args, *parser);
  // sheet awaits nothing, so it is an ordinary function and its result is simply returned through
  // the task.
  if (command == "sheet") co_return sheet(args);
  if (command == "artlab") co_return co_await artlab(args, parser);
  if (command == "landmarks") co_return co_await landmarks(parser);
  out() << "commands: stylize, sheet, artlab, landmarks\n";
  co_return 2;
}

}  // namespace

// Drawing text on images needs the font system, which a QCoreApplication does not set up, hence
// the QGuiApplication. All commands share one set of options, and each reads only those it uses.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("command", "stylize | sheet | landmarks | artlab");
  // The numeric options carry defaults, so the commands can convert their values without checking
  // whether they were given.
  parser.addOption({"lat", "latitude", "deg", "35.0116"});
  parser.addOption({"lon", "longitude", "deg", "135.7681"});
  parser.addOption({"span-km", "north-south span of the snapshot", "km", "9"});
  parser.addOption({"theme", "region theme", "raw", "japanWashi"});
  parser.addOption({"night", "night mode"});
  parser.addOption({"place", "the art lab's place name", "name"});
  parser.addOption({"radius", "landmarks: search radius", "m", "5000"});
  parser.addOption({"limit", "landmarks: how many", "n", "12"});
  // These four have no default. The landmarks command checks whether any of them was set to choose
  // between them and the settings.
  parser.addOption({"zh", "landmarks: Chinese encyclopedia base address", "url"});
  parser.addOption({"en", "landmarks: English encyclopedia base address", "url"});
  parser.addOption({"osm", "landmarks: map-features service base address", "url"});
  parser.addOption({"local", "landmarks: local-search geocoder base address", "url"});
  parser.addHelpOption();
  // Ends the process itself for --help or an unknown option, so no command starts in those cases.
  parser.process(app);
  // Runs the command in a local event loop until it ends.
  return QCoro::waitFor(run(parser.positionalArguments(), &parser));
}
