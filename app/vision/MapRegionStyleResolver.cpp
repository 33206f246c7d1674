/*
 * Picks a painting theme for a place and words the reason for the choice. The evidence is tried
 * from strongest to weakest: country code, then place names, then coordinates, each through a
 * helper that returns nullopt when it has no match. The first match goes to styled, which fills in
 * the texts, and EditorialGlobal is the answer when nothing matches. Resolving also deletes old
 * preference keys from the settings, so it is not a pure lookup.
 */
#include "MapRegionStyleResolver.h"

#include "core/Settings.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace MapRegionStyleResolver {

namespace {

// The evidence that decided the theme. It affects only the wording of the basis sentence, not the
// theme.
enum class Basis { CountryCode, PlaceNames, Coordinates, Unknown };

// The texts are UTF-8 literals and need QString::fromUtf8 when they are turned into strings.
struct ThemeTexts {
  const char* displayName;
  const char* badge;
  const char* matched;  // the style named in the basis sentences
};

ThemeTexts texts(MapRegionTheme theme) {
  switch (theme) {
    case MapRegionTheme::JapanWashi: return {"浮世绘和纸水彩", "日本地域", "日本和纸水彩"};
    case MapRegionTheme::ChinaCeladon: return {"东方青绿宣纸", "中国地域", "东方青绿水彩"};
    case MapRegionTheme::SouthernSun: return {"南半球海港暖阳", "澳新地域", "南半球暖阳水彩"};
    case MapRegionTheme::EuropePastel: return {"欧陆建筑粉彩", "欧洲地域", "欧陆建筑粉彩"};
    case MapRegionTheme::EditorialGlobal: return {"通用编辑水彩", "默认风格", ""};
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when a new theme lacks its case.
  return {"", "", ""};
}

// Builds the full result for a theme already chosen. The code is used only with
// Basis::CountryCode, so the other callers leave it empty.
ResolvedMapRegionStyle styled(MapRegionTheme theme, Basis basis, const QString& code = {}) {
  const ThemeTexts t = texts(theme);
  ResolvedMapRegionStyle style{theme, QString::fromUtf8(t.displayName), QString::fromUtf8(t.badge), {}, false};
  const QString matched = QString::fromUtf8(t.matched);
  // The general theme has no matched text, so it gets its own sentences and returns before the
  // switch. With the code US the sentence names US; without a code it speaks of an unknown or
  // other region.
  if (theme == MapRegionTheme::EditorialGlobal) {
    style.isDefaultFallback = true;
    style.basisDescription = basis == Basis::CountryCode
                                 ? QStringLiteral("其他地域（") + code + QStringLiteral("）· 使用默认手绘水彩")
                                 : QStringLiteral("未知或其他地域 · 使用默认手绘水彩");
    return style;
  }
  switch (basis) {
    case Basis::CountryCode:
      style.basisDescription = QStringLiteral("按国家/地区信息（") + code + QStringLiteral("）自动匹配") + matched;
      break;
    case Basis::PlaceNames: style.basisDescription = QStringLiteral("按地名自动匹配") + matched; break;
    case Basis::Coordinates:
    // resolve passes Unknown only together with EditorialGlobal, which has returned above; the
    // case keeps the switch complete.
    case Basis::Unknown: style.basisDescription = QStringLiteral("按坐标自动匹配") + matched; break;
  }
  return style;
}

// Compares exactly, so the code must arrive trimmed and in upper case, as resolve prepares it. A
// code on none of the lists, such as US, gives nullopt.
std::optional<MapRegionTheme> byCountry(const QString& code) {
  static const QStringList china{"CN", "HK", "MO", "TW"};
  static const QStringList south{"AU", "NZ"};
  static const QStringList europe{"FR", "GB", "UK", "IT", "DE", "ES", "PT", "CH", "AT", "NL", "BE", "LU",
                                  "IE", "GR", "CZ", "PL", "SE", "NO", "DK", "FI", "HU", "HR", "IS"};
  if (code == QLatin1String("JP")) return MapRegionTheme::JapanWashi;
  if (china.contains(code)) return MapRegionTheme::ChinaCeladon;
  if (south.contains(code)) return MapRegionTheme::SouthernSun;
  if (europe.contains(code)) return MapRegionTheme::EuropePastel;
  return std::nullopt;
}

struct HintList {
  MapRegionTheme theme;
  std::initializer_list<const char*> keywords;
};

// Looks for each keyword anywhere in the text, and the first list with a hit wins over later ones:
// "Tokyo, Paris" gives JapanWashi whatever the order of the names. A new keyword also matches
// inside longer words, so very short ones are risky to add.
std::optional<MapRegionTheme> byPlaceNames(const QString& hints) {
  static const std::array<HintList, 4> lists{{
      {MapRegionTheme::JapanWashi,
       {"日本", "大阪", "京都", "神户", "东京", "東京", "奈良", "北海道", "冲绳", "沖繩", "沖縄", "那霸",
        "那覇", "札幌", "福冈", "福岡", "横滨", "横浜", "箱根", "镰仓", "名古屋", "长崎", "長崎", "japan",
        "osaka", "kyoto", "tokyo", "kobe", "nara", "hokkaido", "okinawa", "naha", "sapporo", "fukuoka",
        "yokohama", "nagasaki"}},
      {MapRegionTheme::ChinaCeladon,
       {"中国", "北京", "上海", "杭州", "成都", "苏州", "哈尔滨", "沈阳", "长春", "大连", "西安", "广州",
        "深圳", "厦门", "南京", "重庆", "云南", "丽江", "西藏", "新疆", "香港", "澳门", "台湾", "台北",
        "青岛", "武汉", "china", "beijing", "shanghai", "hangzhou", "chengdu", "suzhou", "harbin", "shenyang",
        "hong kong", "taipei"}},
      {MapRegionTheme::SouthernSun,
       {"墨尔本", "悉尼", "布里斯班", "珀斯", "堪培拉", "阿德莱德", "奥克兰", "皇后镇", "澳大利亚", "澳洲",
        "新西兰", "melbourne", "sydney", "warburton", "brisbane", "perth", "auckland", "queenstown",
        "australia", "new zealand"}},
      {MapRegionTheme::EuropePastel,
       {"巴黎", "伦敦", "罗马", "米兰", "威尼斯", "佛罗伦萨", "瑞士", "苏黎世", "日内瓦", "柏林", "慕尼黑",
        "阿姆斯特丹", "马德里", "巴塞罗那", "维也纳", "布拉格", "法国", "英国", "意大利", "德国", "西班牙",
        "欧洲", "paris", "london", "rome", "milan", "venice", "florence", "italy", "france", "swiss",
        "zurich", "berlin", "amsterdam", "madrid", "vienna", "prague"}},
  }};
  // Only the hints are lowered, so Latin keywords in the lists must be written in lower case or
  // they would never match.
  const QString lower = hints.toLower();
  for (const HintList& list : lists) {
    for (const char* keyword : list.keywords) {
      if (lower.contains(QString::fromUtf8(keyword))) return list.theme;
    }
  }
  return std::nullopt;
}

// Tests latitude and longitude boxes in order and returns the first that contains the point. The
// boxes are coarse rectangles rather than borders, so changing a limit or the order can move
// places near an edge to another theme.
std::optional<MapRegionTheme> byCoordinates(double lat, double lon) {
  // NaN, infinities and values beyond ±90 or ±180 are no position, since MapCoordinate does not
  // check what it holds.
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180) return std::nullopt;
  // A point within 0.0001° of (0, 0) on both axes counts as not set, as a default MapCoordinate is
  // (0, 0).
  if (!(std::abs(lat) > 0.0001 || std::abs(lon) > 0.0001)) return std::nullopt;
  // Three boxes cover Japan: Tokyo (35.7, 139.7) falls in this one, Sapporo (43.1, 141.4) in the
  // second and Naha (26.2, 127.7) in the third.
  if (lat >= 30.2 && lat <= 39.5 && lon >= 129.4 && lon <= 142.5) return MapRegionTheme::JapanWashi;
  if (lat > 39.5 && lat <= 45.6 && lon >= 139.0 && lon <= 145.9) return MapRegionTheme::JapanWashi;
  if (lat >= 24.0 && lat < 30.2 && lon >= 123.6 && lon <= 131.5) return MapRegionTheme::JapanWashi;
  // Beijing (39.9, 116.4) falls in this box, Harbin (45.8, 126.5) in the next. The strict limits
  // at 40.2 and 118.0 make the three boxes meet without overlapping.
  if (lat >= 18.0 && lat <= 40.2 && lon >= 73.5 && lon <= 122.8) return MapRegionTheme::ChinaCeladon;
  if (lat > 40.2 && lat <= 53.6 && lon >= 118.0 && lon <= 135.1) return MapRegionTheme::ChinaCeladon;
  if (lat > 40.2 && lat <= 49.5 && lon >= 73.5 && lon < 118.0) return MapRegionTheme::ChinaCeladon;
  if (lat >= -48.0 && lat <= -10.0 && lon >= 112.0 && lon <= 180.0) return MapRegionTheme::SouthernSun;
  if (lat >= 35.0 && lat <= 71.0 && lon >= -11.0 && lon <= 32.0) return MapRegionTheme::EuropePastel;
  return std::nullopt;
}

}  // namespace

const QStringList& legacyManualPreferenceKeys() {
  static const QStringList keys{"Orvane.Map.HandDrawnThemeOverride", "Orvane.Map.RegionThemeOverride",
                                "Orvane.Map.ManualRegionTheme", "Orvane.Map.SelectedRegionTheme"};
  return keys;
}

// Removes only keys that are present, so once they are gone later calls leave the settings
// untouched.
void purgeLegacyManualPreferences(Settings& settings) {
  for (const QString& key : legacyManualPreferenceKeys()) {
    if (settings.contains(key)) settings.remove(key);
  }
}

ResolvedMapRegionStyle resolve(const MapCoordinate& center, const QString& placeHints,
                               const std::optional<QString>& isoCountryCode, Settings& settings) {
  // Done first, because each later step may return early and would otherwise skip it.
  purgeLegacyManualPreferences(settings);
  if (isoCountryCode) {
    const QString code = isoCountryCode->trimmed().toUpper();
    // A code that is not blank settles the matter: US with a centre in Tokyo still gives
    // EditorialGlobal, and names and coordinates are not consulted. A blank code counts as none.
    if (!code.isEmpty()) {
      if (const auto theme = byCountry(code)) return styled(*theme, Basis::CountryCode, code);
      return styled(MapRegionTheme::EditorialGlobal, Basis::CountryCode, code);
    }
  }
  // Names outrank the position, so the hint "Paris" gives EuropePastel even when the centre lies
  // in Japan.
  if (const auto theme = byPlaceNames(placeHints)) return styled(*theme, Basis::PlaceNames);
  if (const auto theme = byCoordinates(center.latitude, center.longitude)) return styled(*theme, Basis::Coordinates);
  return styled(MapRegionTheme::EditorialGlobal, Basis::Unknown);
}

ResolvedMapRegionStyle resolve(const MapCoordinate& center, const QString& placeHints,
                               const std::optional<QString>& isoCountryCode) {
  // Works on the shared settings, so this overload and infer remove the old keys there too.
  return resolve(center, placeHints, isoCountryCode, Settings::shared());
}

MapRegionTheme infer(const MapCoordinate& center, const QString& placeHints,
                     const std::optional<QString>& isoCountryCode) {
  return resolve(center, placeHints, isoCountryCode).theme;
}

}  // namespace MapRegionStyleResolver
