/*
 * Turns the evidence gathered for one photo into a ranked list of candidate places, a summary
 * sentence and an automatic position. compose does the main work: it appends candidates from
 * strongest to weakest source, and that order later decides the summary, the automatic name and
 * what the final cut drops. The other functions are small rules for scoring, text filtering,
 * search radius and distance wording. Nothing is kept between calls, so the same arguments give
 * the same outcome.
 */
#include "MapGPSClueRules.h"

#include "GPSRouteInterpolator.h"
#include "MapGeometry.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The cumulative list holds running totals, so its last entry is the length of the whole route; an
// empty list counts as 0.
double lengthKm(const std::vector<MapCoordinate>& route) {
  const std::vector<double> cumulative = GPSRouteInterpolator::cumulativeDistances(route);
  return cumulative.empty() ? 0 : cumulative.back();
}

}  // namespace

std::optional<int> MapGPSClueRules::toPercent(std::optional<float> distance) {
  if (!distance) return std::nullopt;
  // A distance of 0.46 gives 60. Identical features (0) give 99 rather than 100, and a distance of
  // 1.058 or more stays at 8.
  const double percent = std::max(8.0, std::min(99.0, (1.0 - double(*distance) / 1.15) * 100.0));
  return int(std::lround(percent));
}

QStringList MapGPSClueRules::filterLandmarkOCRStrings(const QStringList& texts) {
  QStringList kept;
  for (const QString& raw : texts) {
    const QString text = raw.trimmed();
    const qsizetype n = text.size();
    // Length is counted after trimming, in UTF-16 units, so surrounding blanks neither save nor
    // sink a text.
    if (n < 2 || n > 18) continue;
    const qsizetype digits = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isNumber(); });
    // At most 45 % may be digits: 4 of 9 characters pass (0.44), 1 of 2 does not (0.5). The length
    // check above has already ruled out a division by zero.
    if (double(digits) / double(n) > 0.45) continue;
    const QString lower = text.toLower();
    bool camera = false;
    // The words are matched anywhere in the lower-cased text, so "ISO400" is dropped as well as
    // "iso". The duplicate test below compares the trimmed text with its case kept.
    for (const char* word : {"sony", "canon", "nikon", "fujifilm", "leica", "iso"}) camera = camera || lower.contains(QLatin1String(word));
    if (camera || kept.contains(text)) continue;
    kept << text;
  }
  return kept;
}

double MapGPSClueRules::landmarkRadiusMeters(const MissingGPSCluster& cluster) {
  // A spread of 2000 m gives 3600 m; 500 m is raised to 1800 and 5000 m is held at 8000.
  return std::max(1800.0, std::min(8000.0, cluster.radiusMeters * 1.8));
}

QString MapGPSClueRules::landmarkDistanceText(double km) {
  // Truncated, not rounded, so 0.9999 km reads "999m" and a value below 1 km cannot show as
  // "1000m".
  if (km < 1) return QString::number(qint64(std::trunc(km * 1000))) + QStringLiteral("m");
  return QString::asprintf("%.1fkm", km);
}

std::optional<MapCoordinate> MapGPSClueRules::workingPosition(const GPSClueEvidence& evidence, double timeRatio,
                                                              std::optional<MapCoordinate> base) {
  // A route needs two points to be sampled. With a shorter one, or when sampling gives nothing,
  // the base position is returned, which may itself be empty.
  if (evidence.roadRoute && evidence.roadRoute->size() >= 2) {
    if (auto point = GPSRouteInterpolator::sampleCoordinate(*evidence.roadRoute, timeRatio)) return point;
  }
  return base;
}

MapGPSClueRules::Outcome MapGPSClueRules::compose(const MissingGPSCluster& cluster, const MissingGPSPhotoItem& photo,
                                                  double timeRatio, std::optional<MapCoordinate> base,
                                                  const GPSClueEvidence& evidence) {
  Outcome out;
  GPSPhotoAIAnalysis& a = out.analysis;
  a.photoID = photo.filePath;
  std::vector<GPSLandmarkCandidate> list;
  std::optional<MapCoordinate> routePoint;
  double routeKm = 0;
  // Same two-point condition as in workingPosition; keep both in step, or the signs would be
  // searched around one point and measured from another.
  if (evidence.roadRoute && evidence.roadRoute->size() >= 2) {
    a.hasRoadRoute = true;
    routeKm = lengthKm(*evidence.roadRoute);
    a.routeDistanceKm = routeKm;
    routePoint = GPSRouteInterpolator::sampleCoordinate(*evidence.roadRoute, timeRatio);
    if (routePoint) {
      // The id carries the file path, so it differs from photo to photo. A timeRatio of 0.375 is
      // shown as 38 %.
      list.push_back({QStringLiteral("route-interp-") + photo.filePath, QStringLiteral("AI 沿途道路精准落点"),
                      QStringLiteral("沿 %1km 真实路线按拍摄时刻推算（%2% 路程）")
                          .arg(QString::asprintf("%.1f", routeKm))
                          .arg(std::lround(timeRatio * 100)),
                      QStringLiteral("道路推算"), QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"),
                      routePoint->latitude, routePoint->longitude, true});
    }
  }
  if (evidence.twin) {
    const auto& t = *evidence.twin;
    // Put in front of the route candidate, since list order is rank. The automatic name below
    // reads list.front() and relies on nothing being inserted ahead of this later.
    list.insert(list.begin(), GPSLandmarkCandidate{QStringLiteral("iphone-") + t.assetID,
                                                   t.placeName.isEmpty() ? QStringLiteral("系统相册同刻拍摄位置") : t.placeName,
                                                   QStringLiteral("检测到系统相册同刻定位（相隔 %1 分钟）").arg(t.gapMinutes),
                                                   QStringLiteral("系统相册同刻"),
                                                   QStringLiteral("iphone.radiowaves.left.and.right"), t.coordinate.latitude,
                                                   t.coordinate.longitude, true});
  }
  a.prevSimilarity = toPercent(evidence.prevDistance);
  a.nextSimilarity = toPercent(evidence.nextDistance);
  std::optional<MapCoordinate> visualChoice;
  // At most one anchor: clearly more alike than the other, or the only one known.
  const auto visual = [&](const std::optional<GPSAnchorPoint>& anchor, std::optional<int> mine, std::optional<int> other,
                          const char* prefix, const QString& title, const QString& side) {
    // With the other anchor at 60, this one needs 66 or more. Because the margin is positive, both
    // anchors cannot pass when both percentages are known.
    if (!anchor || !mine || *mine < kVisualCandidate || (other && *mine < *other + kVisualMargin)) return;
    list.push_back({QString::fromLatin1(prefix) + anchor->id(), title + anchor->shortTime(),
                    QStringLiteral("画面场景与%1实拍高度相似（匹配度 %2%）").arg(side).arg(*mine), QStringLiteral("视觉锚点"),
                    QStringLiteral("sparkles"), anchor->coordinate.latitude, anchor->coordinate.longitude, *mine >= kVisualHighPriority});
    // Scores from 58 to 67 only offer the anchor as a candidate. From 68 it may also become the
    // automatic position, and from 70 it is high priority too.
    if (*mine >= kVisualChoice) visualChoice = anchor->coordinate;
  };
  visual(cluster.prevAnchor, a.prevSimilarity, a.nextSimilarity, "visual-prev-", QStringLiteral("对齐前序锚点 · "),
         QStringLiteral("前序"));
  visual(cluster.nextAnchor, a.nextSimilarity, a.prevSimilarity, "visual-next-", QStringLiteral("对齐后序锚点 · "),
         QStringLiteral("后序"));
  // Signs and landmarks are measured from this point; without a route point or a base neither kind
  // is offered.
  const std::optional<MapCoordinate> working = routePoint ? routePoint : base;
  if (working) {
    for (const auto& [sign, place] : evidence.signPlaces) {
      if (!place || place->title.isEmpty()) continue;
      const double km = MapGeometry::distanceKm(*working, place->coordinate());
      if (km > kSignReachKm) continue;
      // Titles are compared with everything already listed, so two signs that lead to the same
      // place yield one candidate.
      if (std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.title == place->title; })) continue;
      // The two-argument arg call replaces both places in one pass, so a sign text that itself
      // contains "%2" is not filled in again.
      list.push_back({QStringLiteral("ocr-") + place->title, place->title,
                      QStringLiteral("识别画面招牌「%1」· 距锚点 %2km").arg(sign, QString::asprintf("%.1f", km)),
                      QStringLiteral("招牌识别"), QStringLiteral("text.viewfinder"), place->latitude, place->longitude, true});
    }
    // Regional landmarks fill a short list only; a name already offered is not repeated.
    if (int(list.size()) < kLandmarkRoom) {
      // The room is checked once, before the loop, so landmarks can push the list past the limit;
      // the cut to 5 at the end trims it. With 3 candidates already present, at most 2 landmarks
      // remain.
      for (const OnlineDiscoveredLandmark& landmark : evidence.landmarks) {
        if (std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.title == landmark.name; })) continue;
        const double km = MapGeometry::distanceKm(*working, landmark.coordinate());
        list.push_back({QStringLiteral("online-") + landmark.id(), landmark.name,
                        QStringLiteral("距推断点 %1 · %2").arg(landmarkDistanceText(km), landmark.subtitle),
                        QStringLiteral("周边地标"), QStringLiteral("building.columns"), landmark.latitude, landmark.longitude,
                        false});
      }
    }
  }
  a.zhSceneTags = evidence.zhTags.mid(0, 4);
  a.recognizedTexts = evidence.texts.mid(0, 3);
  // The first match is the highest ranked one, because the list is in rank order. Landmarks are
  // added with the flag off, so they are not named here.
  const auto high = std::find_if(list.begin(), list.end(), [](const auto& c) { return c.isHighPriority; });
  if (a.hasRoadRoute) {
    a.summary = QStringLiteral("已沿前后锚点间 %1km 真实路线推算落点，可拖动滑块或橙色大头针微调").arg(QString::asprintf("%.1f", routeKm));
  } else if (high != list.end()) {
    a.summary = QStringLiteral("AI 已优先定位「%1」，可在左侧直接拖动大头针或点选下方地标").arg(high->title);
  } else if (!evidence.zhTags.isEmpty()) {
    a.summary = QStringLiteral("画面内容：%1，可直接拖动橙色大头针或点击地图落位").arg(evidence.zhTags.mid(0, 3).join(QStringLiteral("、")));
  } else {
    a.summary = QStringLiteral("已为当前照片生成初始建议落点，可直接拖动大头针或点击地图微调");
  }
  // The automatic position: the library's twin, the road, a sign, the anchor that looks alike.
  if (evidence.twin) {
    out.automatic = evidence.twin->coordinate;
    out.automaticName = list.front().title;
  } else if (routePoint) {
    out.automatic = routePoint;
  } else if (auto sign = std::find_if(list.begin(), list.end(), [](const auto& c) { return c.sourceLabel == QStringLiteral("招牌识别"); });
             sign != list.end()) {
    out.automatic = sign->coordinate();
    out.automaticName = sign->title;
  } else if (visualChoice) {
    out.automatic = visualChoice;
  }
  // Done last, after the automatic position has been picked from the full list. The cut takes from
  // the end, so landmarks go before signs, and signs before the stronger clues.
  if (list.size() > 5) list.resize(5);
  a.candidates = std::move(list);
  return out;
}
