#include "HandDrawnLandmarkKind.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace HandDrawnLandmarkKinds {

namespace {

using K = HandDrawnLandmarkKind;

const std::array<const char*, kCount> kNames{
    "operaSails",  "coastalPool", "eiffelLattice", "triumphArch", "louvrePyramid", "grandOpera", "torii",
    "pagoda",      "castleKeep",  "deerShrine",    "romanColumn", "cathedral",     "stationDome", "lighthouse",
    "bridge",      "tower",       "harborSail",    "forestTrees", "mountainPeak",  "ferrisWheel", "tramCafe"};

struct Group {
  K kind;
  std::initializer_list<const char*> keywords;
};

// Tested in this order; a keyword that ends in a blank keeps it.
const std::array<Group, 21>& groups() {
  static const std::array<Group, 21> table{{
      {K::OperaSails, {"opera house", "sydney opera", "悉尼歌剧院", "bennelong", "circular quay", "环形码头"}},
      {K::CoastalPool, {"bondi", "icebergs", "pool", "baths", "bronte", "coogee", "邦迪", "泳池"}},
      {K::EiffelLattice, {"eiffel", "埃菲尔", "tokyo tower", "东京塔", "東京タワー", "通天閣", "通天阁"}},
      {K::TriumphArch, {"arc de", "triomphe", "凯旋门", "arch", "拱门"}},
      {K::LouvrePyramid, {"louvre", "卢浮宫", "pyramid", "金字塔"}},
      {K::GrandOpera, {"garnier", "opéra", "opera", "theatre", "theater", "歌剧院", "大剧院", "音乐厅"}},
      {K::DeerShrine, {"奈良", "nara", "鹿", "春日"}},
      {K::CastleKeep, {"大阪城", "天守", "姫路", "姬路", "二条城", "osaka castle", "château"}},
      {K::Torii, {"鸟居", "神社", "shrine", "torii", "稻荷", "伏见"}},
      {K::FerrisWheel, {"universal", "ユニバーサル", "disney", "luna", "wheel", "环球", "游乐", "摩天轮"}},
      {K::Tower, {"tower", "eureka", "skydeck", "铁塔", "港塔", "观景", "梅田", "skytree"}},
      {K::Pagoda, {"寺", "temple", "pagoda", "清水", "金阁", "东大寺", "浅草"}},
      {K::RomanColumn, {"rome", "colosseum", "pantheon", "panthéon", "athens", "罗马", "先贤祠", "雅典", "神庙"}},
      {K::Cathedral, {"cathedral", "notre-dame", "notre dame", "sacré", "church", "chapel", "abbey", "圣母院", "教堂",
                      "修道院", "st paul", "st patrick"}},
      {K::StationDome, {"station", "museum", "musée", "orsay", "gallery", "library", "parliament", "flinders", "车站",
                        "博物馆", "美术馆", "奥赛"}},
      {K::Lighthouse, {"lighthouse", "cape", "headland", "灯塔", "海角", "大洋路"}},
      {K::Bridge, {"bridge", "pont ", "桥", "大桥", "跨海", "道顿堀"}},
      {K::HarborSail, {"beach", "harbour", "harbor", "pier", "bay", "marina", "port", "quay", "神户", "kobe", "海滩",
                       "港", "码头", "海湾", "st kilda"}},
      {K::ForestTrees, {"forest", "redwood", "garden", "park", "botanic", "reserve", "river", "creek", "trail",
                        "warburton", "森林", "红杉", "植物园", "公园", "河"}},
      {K::MountainPeak, {"mount", "mt ", "mountain", "peak", "valley", "高尾", "岚山", "山", "峰", "峡谷"}},
      {K::TramCafe, {"tram", "market", "lane", "street", "cafe", "难波", "心斋桥", "电车", "市集", "老街", "咖啡"}},
  }};
  return table;
}

const std::vector<K>& rotation(MapRegionTheme theme) {
  static const std::vector<K> japan{K::CastleKeep, K::Torii,      K::EiffelLattice, K::DeerShrine,
                                    K::Pagoda,     K::HarborSail, K::FerrisWheel,   K::Bridge};
  static const std::vector<K> china{K::Pagoda,      K::Bridge, K::GrandOpera, K::MountainPeak,
                                    K::ForestTrees, K::Tower,  K::StationDome};
  static const std::vector<K> south{K::OperaSails, K::CoastalPool, K::Bridge,      K::StationDome,
                                    K::HarborSail, K::TramCafe,    K::ForestTrees, K::Lighthouse};
  static const std::vector<K> europe{K::EiffelLattice, K::TriumphArch, K::LouvrePyramid, K::GrandOpera,
                                     K::Cathedral,     K::RomanColumn, K::StationDome,   K::Bridge};
  static const std::vector<K> global{K::StationDome, K::TriumphArch, K::GrandOpera, K::Bridge,
                                     K::HarborSail,  K::ForestTrees, K::TramCafe,   K::Tower};
  switch (theme) {
    case MapRegionTheme::JapanWashi: return japan;
    case MapRegionTheme::ChinaCeladon: return china;
    case MapRegionTheme::SouthernSun: return south;
    case MapRegionTheme::EuropePastel: return europe;
    case MapRegionTheme::EditorialGlobal: return global;
  }
  return global;
}

}  // namespace

std::array<HandDrawnLandmarkKind, kCount> all() {
  std::array<HandDrawnLandmarkKind, kCount> kinds{};
  for (int i = 0; i < kCount; ++i) kinds[static_cast<size_t>(i)] = static_cast<HandDrawnLandmarkKind>(i);
  return kinds;
}

QString rawValue(HandDrawnLandmarkKind kind) { return QString::fromLatin1(kNames[static_cast<size_t>(kind)]); }

std::optional<HandDrawnLandmarkKind> fromRawValue(const QString& raw) {
  for (int i = 0; i < kCount; ++i) {
    if (raw == QLatin1String(kNames[static_cast<size_t>(i)])) return static_cast<HandDrawnLandmarkKind>(i);
  }
  return std::nullopt;
}

HandDrawnLandmarkKind infer(const QString& name, MapRegionTheme theme, int fallbackIndex,
                            const QSet<HandDrawnLandmarkKind>& usedKinds) {
  QString normalised = name;
  // Scene-category labels that may be glued to a stop name say nothing of the place.
  for (const char* label : {"城市与建筑", "风光与自然", "人像与纪实", "夜景与灯光"}) normalised.remove(QString::fromUtf8(label));
  normalised = normalised.toLower();
  for (const Group& group : groups()) {
    for (const char* keyword : group.keywords) {
      if (normalised.contains(QString::fromUtf8(keyword))) return group.kind;
    }
  }
  const std::vector<K>& list = rotation(theme);
  const auto n = static_cast<long long>(list.size());
  const long long s = std::llabs(static_cast<long long>(fallbackIndex));
  for (long long i = 0; i < n; ++i) {
    const K kind = list[static_cast<size_t>((s + i) % n)];
    if (!usedKinds.contains(kind)) return kind;
  }
  return list[static_cast<size_t>(s % n)];
}

}  // namespace HandDrawnLandmarkKinds
