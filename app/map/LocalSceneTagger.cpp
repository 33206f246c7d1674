#include "LocalSceneTagger.h"

#include "vision/ServiceSceneObservations.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

struct Row {
  const char* label;
  std::initializer_list<const char*> keywords;
};

const std::array<Row, 28>& vocabulary() {
  static const std::array<Row, 28> rows{{
      {"霞光日落", {"sunset", "sunrise", "twilight", "dusk", "afterglow", "dawn"}},
      {"古建寺院", {"temple", "shrine", "pagoda", "torii", "monastery", "church", "cathedral", "mosque", "palace", "castle", "fort"}},
      {"海岸礁石", {"beach", "coast", "shore", "sea", "ocean", "wave", "bay", "seashore", "surf"}},
      {"港口航船", {"harbor", "pier", "marina", "dock", "boat", "ship", "ferry", "sailboat", "yacht"}},
      {"山峦林野", {"mountain", "hill", "peak", "ridge", "valley", "cliff", "forest", "woods", "trail", "volcano", "fog", "mist"}},
      {"飞瀑溪谷", {"waterfall", "canyon", "gorge", "stream", "rapids", "brook"}},
      {"湖泊河岸", {"lake", "river", "pond", "canal", "lagoon", "reservoir", "waterfront"}},
      {"天际线", {"skyline", "skyscraper", "tower", "observatory", "rooftop", "aerial"}},
      {"桥梁", {"bridge", "viaduct", "overpass"}},
      {"街巷漫步", {"street", "alley", "road", "sidewalk", "crosswalk", "plaza", "square", "promenade"}},
      {"市集橱窗", {"market", "shop", "storefront", "bakery", "boutique", "mall", "bazaar"}},
      {"建筑几何", {"building", "architecture", "structure", "house", "wall", "dome", "arch", "roof", "facade", "staircase"}},
      {"游乐园", {"amusement_park", "theme_park", "fairground", "carousel", "rollercoaster", "ferris_wheel", "carnival"}},
      {"公园庭院", {"park", "playground", "garden", "courtyard", "lawn"}},
      {"花影草木", {"flower", "blossom", "cherry_blossom", "rose", "plant", "tree", "botanical", "foliage", "leaf"}},
      {"铁道电车", {"train", "railway", "tram", "subway", "station", "platform", "railway_station", "subway_station", "locomotive"}},
      {"旅途交通", {"airplane", "airport", "car", "bus", "bicycle", "motorcycle", "highway", "taxi"}},
      {"灯火夜色", {"night", "neon", "fireworks", "lantern", "moon", "lamp", "nightsky", "candle"}},
      {"咖啡甜点", {"coffee", "cafe", "espresso", "latte", "tea", "cake", "dessert", "pastry", "ice_cream"}},
      {"风味餐桌", {"food", "meal", "dish", "restaurant", "sushi", "ramen", "noodle", "seafood", "bread", "fruit", "dining", "bowl"}},
      {"美术展馆", {"museum", "gallery", "exhibition", "art", "painting", "sculpture", "statue"}},
      {"演出庆典", {"concert", "stage", "performance", "festival", "theater", "parade"}},
      {"冰雪冬景", {"snow", "ski", "ice", "glacier", "frost", "winter"}},
      {"猫狗飞鸟", {"cat", "dog", "bird", "seagull", "deer", "animal", "pet", "wildlife", "horse"}},
      {"纪实人物", {"person", "people", "portrait", "face", "selfie", "crowd", "child", "family", "couple"}},
      {"晴空云朵", {"sky", "blue_sky", "cloud", "cloudy", "rainbow"}},
      {"室内空间", {"room", "interior", "furniture", "kitchen", "office", "hotel", "lobby", "window"}},
      {"书页手记", {"document", "screenshot", "text", "book", "paper", "screen", "chart", "sign"}},
  }};
  return rows;
}

bool matches(const QString& identifier, const QStringList& pieces, const QString& keyword) {
  if (keyword.contains(QLatin1Char('_'))) {
    return identifier == keyword || identifier.startsWith(keyword + QLatin1Char('_')) ||
           identifier.endsWith(QLatin1Char('_') + keyword);
  }
  return pieces.contains(keyword);
}

}  // namespace

LocalSceneTagger::LocalSceneTagger(QUrl baseUrl) : base_(std::move(baseUrl)) {}

int LocalSceneTagger::rowOf(const QString& raw) {
  const QString identifier = raw.toLower();
  const QStringList pieces = identifier.split(QLatin1Char('_'), Qt::SkipEmptyParts);
  const auto& rows = vocabulary();
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const char* keyword : rows[r].keywords) {
      if (matches(identifier, pieces, QLatin1String(keyword))) return static_cast<int>(r);
    }
  }
  return -1;
}

QString LocalSceneTagger::label(int row) {
  if (row < 0 || row >= static_cast<int>(vocabulary().size())) return {};
  return QString::fromUtf8(vocabulary()[static_cast<size_t>(row)].label);
}

QStringList LocalSceneTagger::tagsFor(std::vector<Observation> observations, int limit) {
  std::erase_if(observations, [](const Observation& o) { return !(o.confidence >= kMinimumConfidence); });
  std::stable_sort(observations.begin(), observations.end(),
                   [](const Observation& a, const Observation& b) { return a.confidence > b.confidence; });
  if (observations.size() > static_cast<size_t>(kObservationsRead)) observations.resize(kObservationsRead);
  QStringList tags;
  for (const Observation& o : observations) {
    const int row = rowOf(o.identifier);
    if (row >= 0 && !tags.contains(label(row))) tags << label(row);
    if (tags.size() >= limit) return tags;
  }
  return tags;
}

QCoro::Task<std::vector<LocalSceneTagger::Observation>> LocalSceneTagger::observations(QString path) const {
  const ServiceSceneObservations scenes(base_);
  const std::vector<SceneObservation> seen = co_await scenes.observe(path);
  std::vector<Observation> list;
  for (const SceneObservation& o : seen) list.push_back({o.identifier, o.confidence});
  co_return list;
}

QCoro::Task<QStringList> LocalSceneTagger::tags(QString path, int limit) const {
  if (!QFileInfo(path).isFile()) co_return QStringList();
  std::vector<Observation> seen = co_await observations(path);
  co_return tagsFor(std::move(seen), limit);
}
