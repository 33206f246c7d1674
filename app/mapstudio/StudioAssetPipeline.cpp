/*
 * Fills a poster sheet's state in one coroutine and supplies the standard services it calls.
 * build() first looks up the region and missing stop names, then takes a fresh blueprint, whose
 * region gives the snapshot, its painting and the projection of stops, route and landmarks; photos
 * and their memory lines come last. During each wait the sheet may be deleted or a newer pass may
 * start, so it is tested again before its state is touched. Worker threads get copies and never
 * the sheet.
 */
#include "StudioAssetPipeline.h"

#include "MapHandDrawnStudioSheet.h"
#include "vision/HttpLocalSearchProvider.h"
#include "vision/OnlineLandmarkEnricher.h"
#include "vision/OnlineLandmarkSources.h"
#include "StudioWalkerController.h"

#include "core/ServiceHttp.h"
#include "map/MapGeometry.h"
#include "map/MapThumbnail.h"
#include "mapcanvas/MapSnapshotter.h"
#include "places/Gazetteer.h"
#include "thumbnails/ThumbnailLoader.h"
#include "vision/ServiceSceneObservations.h"
#include "vision/TesseractTextRecognizer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using Services = StudioAssetServices;

// Blank text becomes nullopt and other text is trimmed, so the placemark fields filled through it
// hold visible text or nothing.
std::optional<QString> nonEmpty(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text.trimmed();
}

// Order is preference: the first value with visible text wins. An empty string means that none had
// any, which is what callers test for.
QString firstOf(std::initializer_list<std::optional<QString>> values) {
  for (const auto& v : values)
    if (v && !v->trimmed().isEmpty()) return v->trimmed();
  return {};
}

// The service's gazetteer first; the same table in this process when the service cannot answer.
QCoro::Task<std::optional<Services::Placemark>> standardReverseGeocode(MapCoordinate c) {
  const QUrl url = ServiceHttp::endpoint(ServiceHttp::defaultBaseUrl(), QStringLiteral("api/places/reverse"),
                                         {{QStringLiteral("lat"), QString::asprintf("%.6f", c.latitude)},
                                          {QStringLiteral("lon"), QString::asprintf("%.6f", c.longitude)}});
  const HttpReply reply = co_await ServiceHttp::get(url, std::chrono::milliseconds(6000));
  // A 2xx reply is final. If it has no string label, or is not valid JSON and so parses to an
  // empty object, the answer is nullopt and the local table is not asked. Any other status goes on
  // to the local lookup.
  if (reply.status >= 200 && reply.status < 300) {
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    if (!body.value(QStringLiteral("label")).isString()) co_return std::nullopt;
    Services::Placemark placemark;
    placemark.locality = nonEmpty(body.value(QStringLiteral("label")).toString());
    placemark.isoCountryCode = nonEmpty(body.value(QStringLiteral("country_code")).toString());
    co_return placemark;
  }
  // The coordinate is captured by value because the lookup runs on a pool thread. Like the
  // service's answer, it fills only the locality and the country code.
  const auto lookup = [c]() -> std::optional<Services::Placemark> {
    const auto match = orvane::Gazetteer::shared().place(c.latitude, c.longitude);
    if (!match) return std::nullopt;
    Services::Placemark placemark;
    placemark.locality = nonEmpty(QString::fromStdString(match->place->label()));
    placemark.isoCountryCode = nonEmpty(QString::fromStdString(match->place->countryCode));
    return placemark;
  };
  co_return co_await QtConcurrent::run(lookup);
}

QCoro::Task<Services::Snapshot> standardSnapshot(MapCoordinateRegion region, QSizeF size) {
  using namespace mapcanvas;
  // The region is a centre with full spans, so half a span each way gives the north-west corner
  // here and the south-east one below.
  const MapPoint a = mapPointFor({region.center.latitude + region.latitudeDelta / 2,
                                  region.center.longitude - region.longitudeDelta / 2});
  const MapPoint b = mapPointFor({region.center.latitude - region.latitudeDelta / 2,
                                  region.center.longitude + region.longitudeDelta / 2});
  SnapshotOptions options;
  // Taking the minimum and the absolute difference gives a rectangle of positive size whichever
  // way the map axes run.
  options.mapRect = MapRect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  options.size = size.toSize();
  options.showsPlaceLabels = false;
  MapSnapshotter snapshotter(options);
  const MapSnapshot shot = co_await snapshotter.start();
  Services::Snapshot result;
  // A failed shot returns a null image and an empty pointFor. Calling that would throw, so users
  // must test the image first.
  if (shot.isNull()) co_return result;
  result.image = shot.image();
  result.size = size;
  // The shot is captured by value, so the projection keeps working after this coroutine and its
  // locals are gone.
  result.pointFor = [shot](const MapCoordinate& c) { return shot.pointFor({c.latitude, c.longitude}); };
  result.source = shot.sourceId();
  result.attribution = shot.attribution();
  co_return result;
}

QCoro::Task<OnDeviceArtEngine::LandmarkClues> standardClues(QImage image, QString path) {
  // One reader for the program: tesseract loads its languages once, off the GUI thread.
  QFuture<const TesseractTextRecognizer*> starting = TesseractTextRecognizer::shared();
  const TesseractTextRecognizer* reader = co_await starting;
  // Built on the first call and kept for the whole run, so the reference passed on stays valid
  // during the wait. The base URL is therefore read only once.
  static const ServiceSceneObservations scenes(ServiceHttp::defaultBaseUrl());
  co_return co_await OnDeviceArtEngine::extractLandmarkClues(image, path, scenes, *reader);
}

QCoro::Task<QImage> standardThumbnail(QString path, int size) {
  const QUrl url = mapThumbnailURL(path, size);
  if (url.isEmpty()) co_return QImage();
  co_return co_await ThumbnailLoader::shared().image(url);
}

// Counts characters as a reader sees them: an emoji made of several UTF-16 units counts once,
// where QString::size() would count each unit.
int graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// Cuts at a grapheme boundary, so no surrogate pair or combined character is split. A text with
// fewer than n graphemes comes back whole.
QString firstGraphemes(const QString& text, int n) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int end = 0;
  for (int i = 0; i < n; ++i) {
    const qsizetype next = finder.toNextBoundary();
    if (next == -1) break;
    end = int(next);
  }
  return text.left(end);
}

}  // namespace

StudioAssetServices StudioAssetServices::standard() {
  StudioAssetServices s;
  s.reverseGeocode = standardReverseGeocode;
  // The lambda captures nothing and takes its arguments by value, so a suspended search does not
  // depend on the lambda object still existing. nullopt sends build() on to the reverse geocoder.
  s.localSearch = [](QString query, MapCoordinate center,
                     double meters) -> QCoro::Task<std::optional<std::vector<MapItem>>> {
    // Only a local search the user configured; offline the stop takes the gazetteer's name.
    const QUrl base = OnlineLandmarkSources::fromSettings().localSearch;
    if (base.isEmpty()) co_return std::nullopt;
    const HttpLocalSearchProvider provider(base);
    const auto items = co_await provider.search(query, center, meters);
    if (!items) co_return std::nullopt;
    std::vector<MapItem> found;
    for (const LocalSearchItem& item : *items) found.push_back({item.name, item.coordinate});
    co_return found;
  };
  s.snapshot = standardSnapshot;
  s.landmarks = static_cast<QCoro::Task<std::vector<OnlineDiscoveredLandmark>> (*)(MapCoordinate, double, MapRegionTheme, int)>(
      &OnlineLandmarkEnricher::fetchRegionalLandmarks);
  s.loadImage = [](QString path, int maxPixel) { return OnDeviceArtEngine::loadHighResImage(path, maxPixel); };
  s.thumbnail = standardThumbnail;
  s.stylize = [](QImage snapshot, MapRegionTheme theme, bool night, QString key) {
    return StudioPosterArt::stylize(snapshot, theme, night, key);
  };
  s.clues = standardClues;
  return s;
}

namespace StudioAssetPipeline {

// Three decimals are about 111 m of latitude, so regions closer than that can share a key. Centre
// 35.6812, 139.7671 with span 0.05 and size 1120 × 1400 gives "35.681_139.767_0.050_1120x1400".
QString snapshotKey(const MapCoordinateRegion& region, QSizeF size) {
  return QString::asprintf("%.3f_%.3f_%.3f_%dx%d", region.center.latitude, region.center.longitude,
                           region.latitudeDelta, int(std::lround(size.width())), int(std::lround(size.height())));
}

QString localSearchQuery(MapRegionTheme theme) {
  return theme == MapRegionTheme::JapanWashi ? QStringLiteral("名所 神社 城 寺 公園 駅")
                                             : QStringLiteral("landmark attraction park station beach");
}

// Scene tags decide the form: without any, the line tells only the photo count, and sign texts and
// date are left out. Otherwise it uses up to three tags, the first sign text if there is one, and
// a neutral phrase when the date is empty.
QString memoryLine(const OnDeviceArtEngine::LandmarkClues& clues, const QString& dateOrTime, qint64 photoCount) {
  const QString tags = clues.zhTags.mid(0, 3).join(QStringLiteral("、"));
  const QString count = QString::number(photoCount);
  if (tags.isEmpty())
    return QStringLiteral("端侧 AI 记忆：在此驻足留下 ") + count + QStringLiteral(" 次快门，定格旅途光影。");
  const QString mark = clues.texts.isEmpty() ? QString()
                                             : QStringLiteral(" · 画面印记「") + clues.texts.front() + QStringLiteral("」");
  const QString when = dateOrTime.isEmpty() ? QStringLiteral("在此处") : dateOrTime + QStringLiteral(" 漫步至此");
  return QStringLiteral("端侧 Vision 记忆：") + when + QStringLiteral("，镜头捕捉到") + tags + mark +
         QStringLiteral("（共 ") + count + QStringLiteral(" 张实拍）。");
}

QString shortLandmarkName(const QString& name) {
  // Eleven graphemes stay whole and twelve become ten plus the ellipsis, so a shortened name is
  // never longer than the longest one kept.
  if (graphemeCount(name) < 12) return name;
  return firstGraphemes(name, 10) + QStringLiteral("…");
}

std::vector<DiscoveredRegionalLandmark> placeLandmarks(const std::vector<OnlineDiscoveredLandmark>& found,
                                                       const std::function<QPointF(const MapCoordinate&)>& unitPoint) {
  std::vector<DiscoveredRegionalLandmark> kept;
  for (const auto& landmark : found) {
    const QPointF p = unitPoint(landmark.coordinate());
    // Points on the limit are dropped, and so are NaN coordinates, because every comparison with
    // them is false. On a 1000 × 1400 poster this keeps x between 70 and 930 and y between 182 and
    // 1218.
    if (!(p.x() > 0.07 && p.x() < 0.93 && p.y() > 0.13 && p.y() < 0.87)) continue;
    kept.push_back({.id = landmark.id(),
                    .name = shortLandmarkName(landmark.name),
                    .subtitle = landmark.subtitle,
                    .source = landmark.source,
                    .coordinate = landmark.coordinate(),
                    .normalizedPoint = p,
                    .kind = landmark.kind});
  }
  return kept;
}

// The arguments are taken by value so that they live in the coroutine frame across the waits.
// localSearch and thumbnail may be empty functions; the other services are called without a test.
QCoro::Task<> build(QPointer<MapHandDrawnStudioSheet> sheet, std::uint64_t generation, StudioAssetServices services) {
  // Must be asked again after each wait: the QPointer turns null when the sheet is deleted, and
  // the generation no longer matches once a newer pass has begun.
  const auto current = [&] { return sheet && sheet->isCurrentBuild(generation); };
  // Whatever way the pass ends, the loading card goes, but only when no newer pass runs.
  struct Finish {
    QPointer<MapHandDrawnStudioSheet> sheet;
    std::uint64_t generation;
    ~Finish() {
      // The work is queued on the application's thread, so it runs after the coroutine has
      // unwound. A newer pass may start in between, which is why the generation is tested inside
      // the queued call and not here.
      QMetaObject::invokeMethod(
          qApp,
          [sheet = sheet, generation = generation] {
            if (!sheet || !sheet->isCurrentBuild(generation)) return;
            sheet->state().isLoadingMap = false;
            sheet->stateChanged();
            emit sheet->buildFinished();
          },
          Qt::QueuedConnection);
    }
  } finish{sheet, generation};

  if (!current()) co_return;
  {
    StudioSheetState& s = sheet->state();
    s.isLoadingMap = true;
    s.poster.selectedItem.reset();
    s.poster.camera = {};
    s.isStrollingAll = false;
    sheet->walker().stopAll();
    // Cleared so that a country code from an earlier pass cannot survive; the naming loop below
    // fills it only while it is unset.
    s.regionISOCountryCode.reset();
    sheet->stateChanged();
  }
  // A copy, so the loop over its stops stays valid while the sheet's state changes during the
  // waits.
  const CityMapBlueprint first = sheet->cityBlueprint();
  const QSizeF canvas = MapPosterAspects::canvasSize(sheet->state().poster.aspect);

  // Region hint and country code from the first stop.
  if (!first.stops.empty()) {
    const auto placemark = co_await services.reverseGeocode(first.stops.front().coordinate);
    if (!current()) co_return;
    if (placemark) {
      // The locality is preferred and the administrative area stands in for it. If both are blank
      // the hint already in the state stays.
      const QString hint = firstOf({placemark->locality, placemark->administrativeArea});
      if (!hint.isEmpty()) sheet->state().regionCityHint = hint;
      if (placemark->isoCountryCode && !placemark->isoCountryCode->isEmpty())
        sheet->state().regionISOCountryCode = placemark->isoCountryCode;
    }
  }

  // Names for stops that have only a placeholder.
  for (const CityMapStopPin& stop : first.stops) {
    if (!current()) co_return;
    // Either sign marks a placeholder, the flag or the label's prefix. Stops with a real name cost
    // no request.
    if (!(stop.placeholderLabel || stop.label.startsWith(QStringLiteral("行程点")))) continue;
    const QString query = localSearchQuery(sheet->cityBlueprint().regionTheme);
    std::optional<QString> found;
    if (services.localSearch) {
      const auto items = co_await services.localSearch(query, stop.coordinate, 2400);
      if (!current()) co_return;
      if (items) {
        for (const auto& item : *items) {
          // The first named item within 2.2 km wins, in the order the search returned them, even
          // if a later one is nearer. The search asks for 2.4 km, so hits in the outer 200 m are
          // passed over.
          if (!item.name.isEmpty() && MapGeometry::distanceKm(stop.coordinate, item.coordinate) <= 2.2) {
            found = item.name;
            break;
          }
        }
      }
    }
    if (found) {
      sheet->state().resolvedStopNames.insert(stop.id, *found);
      continue;
    }
    // Reached when there is no search, it failed, or nothing fitted. The most specific name is
    // tried first; the standard geocoder fills only the locality.
    const auto placemark = co_await services.reverseGeocode(stop.coordinate);
    if (!current()) co_return;
    if (!placemark) continue;
    const QString name = firstOf({placemark->name, placemark->subLocality, placemark->locality});
    if (!name.isEmpty()) sheet->state().resolvedStopNames.insert(stop.id, name);
    if (!sheet->state().regionISOCountryCode && placemark->isoCountryCode && !placemark->isoCountryCode->isEmpty())
      sheet->state().regionISOCountryCode = placemark->isoCountryCode;
  }
  if (!current()) co_return;
  sheet->stateChanged();

  // The base map, its painting and everything placed on it.
  const CityMapBlueprint blueprint = sheet->cityBlueprint();
  const MapCoordinateRegion region = blueprint.snapshotRegion;
  const QSizeF snapshotSize(canvas.width() * 1.4, canvas.height() * 1.4);
  // About half the latitude span in metres, at 111 km per degree, and at least 4.5 km. A span of
  // 0.2° gives 11,544 m; 0.05° would give 2,886 m and is raised to 4,500.
  const double radius = std::max(region.latitudeDelta * 111000 * 0.52, 4500.0);
  // QCoro tasks start at once, so the landmark request runs alongside the snapshot and is only
  // collected later.
  auto landmarkTask = services.landmarks(region.center, radius, blueprint.regionTheme, 12);
  const Services::Snapshot shot = co_await services.snapshot(region, snapshotSize);
  // The painting is kept by this key: a base map from a tile server is another picture.
  const QString key = snapshotKey(region, snapshotSize) + (shot.source.isEmpty() ? QString() : QLatin1Char('_') + shot.source);
  if (!shot.image.isNull()) {
    if (!current()) co_return;
    const bool night = sheet->state().poster.isNightMode;
    const auto stylize = services.stylize;
    // Everything the worker needs is copied in, the stylize function included, so the painting
    // does not touch the sheet from another thread.
    const auto paint = [stylize, image = shot.image, theme = blueprint.regionTheme, night, key] {
      return stylize(image, theme, night, key);
    };
    const QImage stylized = co_await QtConcurrent::run(paint);
    if (!current()) co_return;
    // The lower bound of 1 keeps an empty size from causing a division by zero in `unit`.
    const double w = std::max(shot.size.width(), 1.0), h = std::max(shot.size.height(), 1.0);
    // Maps a coordinate to fractions of the snapshot, so the points fit any drawing size: (700,
    // 980) on 1400 × 1960 becomes (0.5, 0.5). Places outside the picture fall outside 0 to 1.
    const auto unit = [&](const MapCoordinate& c) {
      const QPointF p = shot.pointFor(c);
      return QPointF(p.x() / w, p.y() / h);
    };
    QHash<QString, QPointF> stopPoints;
    for (const CityMapStopPin& stop : blueprint.stops) stopPoints.insert(stop.id, unit(stop.coordinate));
    std::vector<QPointF> route;
    for (const MapCoordinate& c : blueprint.routeCoords) route.push_back(unit(c));
    const std::vector<OnlineDiscoveredLandmark> online = co_await std::move(landmarkTask);
    if (!current()) co_return;
    // The results were held in locals until the last wait was over. Writing them together without
    // a wait in between keeps a new map from being shown with old points.
    StudioSheetState& s = sheet->state();
    s.rawSnapshot = shot.image;
    s.rawSnapshotCacheKey = key;
    s.poster.stylizedMap = stylized;
    s.poster.mapCredit = shot.attribution;
    s.poster.stopScreenPoints = stopPoints;
    s.poster.routeScreenPoints = route;
    s.poster.landmarks = placeLandmarks(online, unit);
    if (!blueprint.stops.empty() && stopPoints.contains(blueprint.stops.front().id)) {
      const QPointF p = stopPoints.value(blueprint.stops.front().id);
      // The walker works in canvas units, so the fraction is scaled by the canvas and not by the
      // 1.4 times larger snapshot.
      sheet->walker().setInitialPosition(QPointF(canvas.width() * p.x(), canvas.height() * p.y()));
    }
    sheet->stateChanged();
  } else {
    // Without a base map there is no projection, so the landmarks are awaited and dropped. The
    // map, points and landmarks already in the state stay as they are.
    co_await std::move(landmarkTask);
    if (!current()) co_return;
  }

  // Stop photos and their memory lines, one stop at a time.
  for (const CityMapStopPin& stop : blueprint.stops) {
    if (!stop.photoPath) continue;
    // The photo steps test only that the sheet still exists, not the generation. What they store
    // is keyed by photo path or stop id, not by pass.
    if (!sheet) co_return;
    const QString path = *stop.photoPath;
    QImage image = sheet->state().poster.stopImages.value(path);
    if (image.isNull()) {
      const auto load = services.loadImage;
      const auto decode = [load, path] { return load(path, 480); };
      image = co_await QtConcurrent::run(decode);
      if (!sheet) co_return;
      // The thumbnail service is the second try, for photos that the direct decode returned as
      // null.
      if (image.isNull() && services.thumbnail) {
        image = co_await services.thumbnail(path, 480);
        if (!sheet) co_return;
      }
      // Only a real image is stored, so a photo that failed is tried again by the next pass.
      if (!image.isNull()) {
        sheet->state().poster.stopImages.insert(path, image);
        sheet->stateChanged();
      }
    }
    // A memory line already present is kept, which spares the text and scene recognition on later
    // passes.
    if (image.isNull() || sheet->state().poster.stopAIMemories.contains(stop.id)) continue;
    const OnDeviceArtEngine::LandmarkClues clues = co_await services.clues(image, path);
    if (!sheet) co_return;
    const QString line = memoryLine(clues, stop.dateOrTime, stop.photoCount);
    sheet->state().poster.stopAIMemories.insert(stop.id, line);
    sheet->stateChanged();
  }
}

}  // namespace StudioAssetPipeline
