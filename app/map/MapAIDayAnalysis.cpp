/*
 * Works out what stands out in one day of photos: its light, main cameras, scene themes, a few
 * highlights and a line on the shooting rhythm. Counts are collected in hash tables and then
 * sorted with the name as tie-breaker, because hash order may differ between runs. Highlights are
 * scored photo by photo and picked in two passes, the second less strict about spacing. Place
 * names and tags are matched to stops by index, so those lists must be in the order of the day's
 * stops.
 */
#include "MapAIDayAnalysis.h"

#include "MapText.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A theme's weight and the best-scored photo that shows it.
struct ThemeEntry {
  qint64 weight = 0;
  std::optional<MapPhotoPoint> sample;
};

// The strict comparison keeps the photo offered first when scores are equal, so the order of the
// calls matters.
void offerSample(ThemeEntry& entry, const MapPhotoPoint& photo) {
  if (!entry.sample || photo.pickScore > entry.sample->pickScore) entry.sample = photo;
}

// Rows are tried from the top and the first keyword contained in the category wins: "城市夜景" matches
// "城市" in the third row and never reaches "夜景" in the last. A category that matches no row becomes
// a theme of its own, cut to 6 characters.
QString themeOfCategory(const QString& category) {
  struct Row {
    std::array<const char*, 2> keywords;
    const char* theme;
  };
  static const std::array<Row, 6> rows{{{{"风光", "自然"}, "自然风光"},
                                        {{"人像", "纪实"}, "纪实人文"},
                                        {{"城市", "建筑"}, "城市建筑"},
                                        {{"美食", "静物"}, "美食静物"},
                                        {{"植物", "花园"}, "花草树影"},
                                        {{"夜景", nullptr}, "城市夜色"}}};
  for (const Row& row : rows) {
    for (const char* k : row.keywords) {
      // The last row has a single keyword, so its second slot is null and must be skipped.
      if (k && category.contains(QString::fromUtf8(k))) return QString::fromUtf8(row.theme);
    }
  }
  return MapText::prefix(category, 6);
}

struct Candidate {
  // Points into day.photos, which must stay unchanged while candidates are in use.
  const MapPhotoPoint* photo;
  std::optional<size_t> stopIdx;
  double score;
  QString reason;
  std::optional<QString> place;
};

double lightBonus(MapLightPeriod period) {
  switch (period) {
    case MapLightPeriod::Dawn: return 9;
    case MapLightPeriod::Daylight: return 2;
    case MapLightPeriod::Golden: return 12;
    case MapLightPeriod::BlueNight: return 7.5;
  }
  return 0;
}

// Photos without a capture date cannot be compared and so do not block each other. The limit
// itself is allowed: with 180 seconds, a gap of 179 is too close and one of 180 is not.
bool tooClose(const Candidate& c, const std::vector<const Candidate*>& chosen, double seconds) {
  if (!c.photo->captureDate) return false;
  for (const Candidate* o : chosen) {
    if (!o->photo->captureDate) continue;
    if (std::abs(static_cast<double>(o->photo->captureDate->msecsTo(*c.photo->captureDate))) / 1000.0 < seconds) {
      return true;
    }
  }
  return false;
}

}  // namespace

MapAIDayAnalysis MapAIDayAnalysis::analyze(const MapDay& day, const MapPathFacts& memory,
                                           const std::vector<std::optional<QString>>& stopPlaces,
                                           const std::vector<QStringList>& stopTags) {
  MapAIDayAnalysis a;
  // Light.
  for (const MapPhotoPoint& p : day.photos) a.light.add(MapLight::classify(p.captureDate));
  // The total is the number of photos in the day, including those without a capture date.
  a.light.total = static_cast<qint64>(day.photos.size());

  // Cameras.
  QHash<QString, qint64> cameraCounts;
  for (const MapPhotoPoint& p : day.photos) {
    const QString label = p.cameraLabel();
    if (label != QStringLiteral("相机未知")) ++cameraCounts[label];
  }
  std::vector<std::pair<QString, qint64>> cameras;
  for (auto it = cameraCounts.cbegin(); it != cameraCounts.cend(); ++it) cameras.emplace_back(it.key(), it.value());
  std::sort(cameras.begin(), cameras.end(), [](const auto& x, const auto& y) {
    return x.second != y.second ? x.second > y.second : x.first < y.first;
  });
  if (cameras.size() > 3) cameras.resize(3);
  a.cameras = std::move(cameras);

  // Themes from the stops' tags, then from the photos' categories, in one table.
  QHash<QString, ThemeEntry> themes;
  for (size_t i = 0; i < day.stops.size(); ++i) {
    const MapDayStop& stop = day.stops[i];
    if (i >= stopTags.size()) continue;
    std::optional<MapPhotoPoint> sample = stop.bestPhoto;
    if (!sample && !stop.photos.empty()) sample = stop.photos.front();
    // A third of the stop's photo count, held between 0 and 5, so a very large stop cannot drown
    // out the others: 10 photos give 3, and 15 or more give 5.
    const qint64 s = std::min<qint64>(std::max<qint64>(stop.count() / 3, 0), 5);
    for (qsizetype j = 0; j < stopTags[i].size(); ++j) {
      ThemeEntry& entry = themes[stopTags[i][j]];
      // Earlier tags weigh more. With 10 photos at the stop the first four tags get 16, 12, 8 and
      // 4; from the fifth on the product is zero or negative and the floor of 1 applies.
      entry.weight += std::max<qint64>(1, (4 - j) * (s + 1));
      if (sample) offerSample(entry, *sample);
    }
  }
  for (const MapPhotoPoint& p : day.photos) {
    const auto category = p.aiCategory();
    if (!category) continue;
    ThemeEntry& entry = themes[themeOfCategory(*category)];
    // A category adds just 1 per photo, and to the same entry when a stop tag has the same text as
    // the theme.
    entry.weight += 1;
    offerSample(entry, p);
  }
  std::vector<std::pair<QString, const ThemeEntry*>> ranked;
  // The pointers lead into the hash table, so nothing may be inserted into it from here until the
  // themes are copied out.
  for (auto it = themes.cbegin(); it != themes.cend(); ++it) ranked.emplace_back(it.key(), &it.value());
  std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
    return x.second->weight != y.second->weight ? x.second->weight > y.second->weight : x.first < y.first;
  });
  for (const auto& [tag, entry] : ranked) {
    // Tested before the limit, so a theme without a photo to show does not use up one of the seven
    // places.
    if (!entry->sample) continue;
    if (a.visionThemes.size() >= 7) break;
    a.visionThemes.push_back({tag, entry->weight, *entry->sample});
  }

  a.highlights = pickHighlights(day, stopPlaces, stopTags, 4);

  if (memory.longestBurst && memory.longestBurst->count >= 4) {
    a.rhythmLine = QStringLiteral("快门高峰 ") + memory.longestBurst->timeRange + QStringLiteral("（") +
                   QString::number(memory.longestBurst->count) + QStringLiteral(" 张）· 跨度 ") + memory.spanText;
  } else {
    a.rhythmLine = memory.startTime + QStringLiteral("–") + memory.endTime + QStringLiteral(" · 跨度 ") + memory.spanText;
  }
  return a;
}

// Scores every photo, ranks them and picks greedily from the top. The passes work on pointers, and
// photos are copied only into the result, which therefore does not depend on the day staying
// alive.
std::vector<MapAIHighlight> MapAIDayAnalysis::pickHighlights(const MapDay& day,
                                                             const std::vector<std::optional<QString>>& stopPlaces,
                                                             const std::vector<QStringList>& stopTags, size_t limit) {
  if (day.photos.empty()) return {};
  QHash<QString, size_t> stopOf;
  for (size_t i = 0; i < day.stops.size(); ++i) {
    // Stops and photos are linked by file path; a path found in two stops belongs to the later
    // one, because insert replaces the value.
    for (const MapPhotoPoint& p : day.stops[i].photos) stopOf.insert(p.filePath, i);
  }
  double sharpest = 1;
  bool anySharpness = false;
  for (const MapPhotoPoint& p : day.photos) {
    if (!p.sharpnessScore) continue;
    sharpest = anySharpness ? std::max(sharpest, *p.sharpnessScore) : *p.sharpnessScore;
    anySharpness = true;
  }
  // The floor of 1 applies both when no photo has a score and when all scores are lower.
  sharpest = std::max(sharpest, 1.0);

  std::vector<Candidate> candidates;
  candidates.reserve(day.photos.size());
  for (const MapPhotoPoint& p : day.photos) {
    Candidate c{&p, std::nullopt, 0, {}, std::nullopt};
    if (const auto it = stopOf.constFind(p.filePath); it != stopOf.cend()) c.stopIdx = *it;
    const QStringList tags = c.stopIdx && *c.stopIdx < stopTags.size() ? stopTags[*c.stopIdx] : QStringList();
    const MapLightPeriod period = MapLight::classify(p.captureDate);
    // The bonuses add to the photo's own score: 50 at golden hour, at a stop with tags and as the
    // day's best photo makes 50 + 12 + 5 + 14 = 81.
    c.score = p.pickScore + lightBonus(period) + (tags.isEmpty() ? 0 : 5) +
              (day.bestPhoto && day.bestPhoto->filePath == p.filePath ? 14 : 0);
    // The first reason that fits is shown, and light comes first, so sharpness, tags and pixel
    // count matter only outside these three periods. For sharpness, a day's best of 100 asks for
    // at least 88, while on a soft day the score must still be above 15.
    if (period == MapLightPeriod::Golden) {
      c.reason = QStringLiteral("黄金时刻");
    } else if (period == MapLightPeriod::BlueNight) {
      c.reason = QStringLiteral("蓝调夜色");
    } else if (period == MapLightPeriod::Dawn) {
      c.reason = QStringLiteral("晨光瞬间");
    } else if (p.sharpnessScore && *p.sharpnessScore >= 0.88 * sharpest && *p.sharpnessScore > 15) {
      c.reason = QStringLiteral("锐度出众");
    } else if (!tags.isEmpty()) {
      c.reason = tags.front();
    } else if (p.pixelCount() < 20000000) {
      c.reason = QStringLiteral("光影精选");
    } else {
      c.reason = QStringLiteral("高分辨定格");
    }
    if (c.stopIdx && *c.stopIdx < stopPlaces.size() && stopPlaces[*c.stopIdx]) {
      c.place = MapText::prefix(MapText::beforeDot(*stopPlaces[*c.stopIdx]), 10);
    }
    candidates.push_back(std::move(c));
  }
  std::vector<const Candidate*> ranked;
  // Pointers are taken only now that the vector is complete; growing it later could move the
  // candidates and leave them dangling.
  for (const Candidate& c : candidates) ranked.push_back(&c);
  // The stable sort leaves photos with equal scores in the order of the day.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate* x, const Candidate* y) { return x->score > y->score; });

  // One per stop, three minutes apart; then fill up, 45 s apart.
  std::vector<const Candidate*> chosen;
  QSet<size_t> usedStops;
  for (const Candidate* c : ranked) {
    if (chosen.size() >= limit) break;
    // Photos that belong to no stop are held back only by the time gap.
    if (c->stopIdx && usedStops.contains(*c->stopIdx)) continue;
    if (tooClose(*c, chosen, 180)) continue;
    chosen.push_back(c);
    if (c->stopIdx) usedStops.insert(*c->stopIdx);
  }
  // The second pass lets a stop appear again but still keeps 45 seconds between dated photos. The
  // result can stay below the limit: ten dated photos taken within 30 seconds yield one highlight.
  const size_t target = std::min(day.photos.size(), limit);
  if (chosen.size() < target) {
    const std::vector<const Candidate*> firstPass = chosen;
    for (const Candidate* c : ranked) {
      if (chosen.size() >= limit) break;
      if (std::find(firstPass.begin(), firstPass.end(), c) != firstPass.end()) continue;
      if (tooClose(*c, chosen, 45)) continue;
      chosen.push_back(c);
    }
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const Candidate* x, const Candidate* y) {
    // Undated photos go first and keep their rank order among themselves; two undated ones compare
    // as equal, which the sort needs for a consistent order.
    if (!x->photo->captureDate) return y->photo->captureDate.has_value();
    if (!y->photo->captureDate) return false;
    return *x->photo->captureDate < *y->photo->captureDate;
  });
  std::vector<MapAIHighlight> out;
  for (const Candidate* c : chosen) out.push_back({*c->photo, c->reason, c->place, c->score});
  return out;
}
