#include "PlaceNames.h"

#include "mapcanvas/WorldData.h"
#include "places/Gazetteer.h"

#include <QHash>

#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>

#include <algorithm>
#include <memory>

namespace mapcanvas {

namespace {

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// A Latin name as lists spelling it differently agree on it: letters without their accents, case
// folded, without spaces and punctuation ("São Paulo" and "Sao Paulo", "Xi’an" and "Xi'an").
QString folded(const QString& name) {
  QString out;
  for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
    if (c.isMark() || c.isSpace() || c.isPunct()) continue;
    out += c.toCaseFolded();
  }
  return out;
}

QString key(const QString& countryCode, const QString& englishName) {
  return countryCode.toUpper() + QLatin1Char('|') + folded(englishName);
}

// Large cities that no time zone is named after.
constexpr struct {
  const char* country;
  const char* english;
  const char16_t* chinese;
} kOthers[] = {
    {"CN", "Beijing", u"北京"},      {"CN", "Guangzhou", u"广州"}, {"CN", "Shenzhen", u"深圳"},
    {"CN", "Tianjin", u"天津"},      {"CN", "Chongqing", u"重庆"}, {"CN", "Chengdu", u"成都"},
    {"CN", "Wuhan", u"武汉"},        {"CN", "Xi’an", u"西安"},     {"CN", "Hangzhou", u"杭州"},
    {"CN", "Jinan", u"济南"},        {"CN", "Zhengzhou", u"郑州"},
    {"CN", "Changchun", u"长春"},    {"CN", "Shantou", u"汕头"},   {"US", "New York City", u"纽约"},
    {"CN", "Taiyuan", u"太原"},      {"CN", "Lanzhou", u"兰州"},   {"CN", "Changsha", u"长沙"},
    {"CN", "Guiyang", u"贵阳"},      {"CN", "Nanning", u"南宁"},   {"CN", "Fuzhou", u"福州"},
    {"CN", "Nanchang", u"南昌"},     {"CN", "Hefei", u"合肥"},     {"CN", "Shijiazhuang", u"石家庄"},
    {"CN", "Hohhot", u"呼和浩特"},   {"CN", "Yinchuan", u"银川"},  {"CN", "Xining", u"西宁"},
    {"CN", "Haikou", u"海口"},       {"CN", "Sanya", u"三亚"},     {"CN", "Datong", u"大同"},
    {"CN", "Yantai", u"烟台"},       {"CN", "Wenzhou", u"温州"},   {"CN", "Ningbo", u"宁波"},
    {"CN", "Wuxi", u"无锡"},         {"CN", "Foshan", u"佛山"},    {"CN", "Tangshan", u"唐山"},
    {"CN", "Luoyang", u"洛阳"},      {"CN", "Xuzhou", u"徐州"},    {"CN", "Anshan", u"鞍山"},
    {"CN", "Jilin", u"吉林"},        {"CN", "Baotou", u"包头"},    {"CN", "Handan", u"邯郸"},
    {"CN", "Zibo", u"淄博"},         {"CN", "Changzhou", u"常州"}, {"CN", "Nantong", u"南通"},
    {"CN", "Yangzhou", u"扬州"},     {"CN", "Guilin", u"桂林"},    {"CN", "Zhuhai", u"珠海"},
    {"CN", "Yingkou", u"营口"},      {"CN", "Cangzhou", u"沧州"},  {"CN", "Anyang", u"安阳"},
    {"CN", "Tianshui", u"天水"},     {"CN", "Shiyan", u"十堰"},    {"CN", "Xinyang", u"信阳"},
    {"CN", "Hengyang", u"衡阳"},     {"CN", "Puyang", u"濮阳"},    {"CN", "Ordos", u"鄂尔多斯"},
    {"CN", "Tai’an", u"泰安"},       {"CN", "Tongshan", u"铜山"},  {"CN", "Nanchong", u"南充"},
    {"CN", "Dongguan", u"东莞"},     {"CN", "Zhongshan", u"中山"}, {"CN", "Huizhou", u"惠州"},
    {"CN", "Quanzhou", u"泉州"},     {"CN", "Weifang", u"潍坊"},   {"CN", "Linyi", u"临沂"},
    {"CN", "Baoding", u"保定"},      {"CN", "Daqing", u"大庆"},    {"CN", "Qiqihar", u"齐齐哈尔"},
    {"TW", "Taichung", u"台中"},     {"TW", "Tainan", u"台南"},
    {"TR", "İstanbul", u"伊斯坦布尔"}, {"IN", "Bengaluru", u"班加罗尔"},
    // Named otherwise, or not in Chinese, by the world table.
    {"KZ", "Astana", u"阿斯塔纳"},   {"CN", "Kunshan", u"昆山"},   {"CN", "Huzhou", u"湖州"},
    {"CN", "Changshu City", u"常熟"}, {"JP", "Sendai", u"仙台"},   {"MM", "Nay Pyi Taw", u"内比都"},
    {"CN", "Nanjing", u"南京"},      {"CN", "Shenyang", u"沈阳"},  {"CN", "Harbin", u"哈尔滨"},
    {"CN", "Suzhou", u"苏州"},       {"CN", "Qingdao", u"青岛"},   {"CN", "Dalian", u"大连"},
    {"CN", "Xiamen", u"厦门"},       {"CN", "Kunming", u"昆明"},   {"CN", "Lhasa", u"拉萨"},
    {"JP", "Osaka", u"大阪"},        {"JP", "Kyoto", u"京都"},     {"JP", "Yokohama", u"横滨"},
    {"KR", "Busan", u"釜山"},        {"US", "Washington", u"华盛顿"}, {"US", "San Francisco", u"旧金山"},
    {"US", "Seattle", u"西雅图"},    {"US", "Boston", u"波士顿"},  {"IN", "Mumbai", u"孟买"},
    {"IN", "Delhi", u"德里"},        {"IN", "New Delhi", u"新德里"}, {"AU", "Canberra", u"堪培拉"},
    {"CA", "Ottawa", u"渥太华"},     {"TR", "Ankara", u"安卡拉"},  {"BR", "Brasília", u"巴西利亚"},
    {"BR", "Rio de Janeiro", u"里约热内卢"}, {"CH", "Geneva", u"日内瓦"}, {"IT", "Milan", u"米兰"},
    {"IT", "Venice", u"威尼斯"},     {"IT", "Florence", u"佛罗伦萨"}, {"DE", "Munich", u"慕尼黑"},
    {"DE", "Frankfurt", u"法兰克福"}, {"DE", "Hamburg", u"汉堡"},  {"ES", "Barcelona", u"巴塞罗那"},
    {"RU", "Saint Petersburg", u"圣彼得堡"}, {"VN", "Hanoi", u"河内"}, {"TW", "Kaohsiung", u"高雄"},
};

const QHash<QString, QString>& gazetteer() {
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> table;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> chinese(icu::TimeZoneNames::createInstance(icu::Locale("zh_CN"), status));
    std::unique_ptr<icu::TimeZoneNames> english(icu::TimeZoneNames::createInstance(icu::Locale("en"), status));
    std::unique_ptr<icu::StringEnumeration> zones(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    if (U_SUCCESS(status) && chinese && english && zones) {
      while (const icu::UnicodeString* zone = zones->snext(status)) {
        if (U_FAILURE(status)) break;
        icu::UnicodeString en, zh;
        english->getExemplarLocationName(*zone, en);
        chinese->getExemplarLocationName(*zone, zh);
        char region[8] = {};
        UErrorCode regionStatus = U_ZERO_ERROR;
        icu::TimeZone::getRegion(*zone, region, sizeof region, regionStatus);
        if (en.isEmpty() || zh.isEmpty() || en == zh || U_FAILURE(regionStatus)) continue;
        table.insert(key(QString::fromLatin1(region), fromIcu(en)), fromIcu(zh));
      }
    }
    for (const auto& other : kOthers) {
      table.insert(key(QString::fromLatin1(other.country), QString::fromUtf8(other.english)),
                   QString::fromUtf16(other.chinese));
    }
    return table;
  }();
  return names;
}

// The world table's towns that have a Chinese name, by country and folded Latin name.
struct WorldTown {
  Coordinate coordinate;
  QString chinese;
};
const QHash<QString, std::vector<WorldTown>>& worldTowns() {
  static const QHash<QString, std::vector<WorldTown>> towns = [] {
    QHash<QString, std::vector<WorldTown>> table;
    for (const orvane::GazetteerPlace& town : orvane::Gazetteer::shared().places()) {
      const QString country = QString::fromStdString(town.countryCode);
      // A map names the city, not its administration: "盐城市" is 盐城 (a one-character city keeps it).
      QString chinese = QString::fromStdString(town.localName);
      // The catalogue gives some towns a Latin name ("Huchow"): those have none in Chinese.
      if (std::none_of(chinese.cbegin(), chinese.cend(), [](QChar c) { return c.script() == QChar::Script_Han; })) continue;
      if (chinese.size() >= 3 && chinese.endsWith(QStringLiteral("市"))) chinese.chop(1);
      table[key(country, QString::fromStdString(town.name))].push_back({{town.latitude, town.longitude}, chinese});
    }
    return table;
  }();
  return towns;
}

}  // namespace

QString PlaceNames::chinese(const QString& countryCode, const QString& englishName) {
  return gazetteer().value(key(countryCode, englishName));
}

QString PlaceNames::chinese(const QString& countryCode, const QString& englishName, const Coordinate& at) {
  if (QString name = chinese(countryCode, englishName); !name.isEmpty()) return name;
  // The same name in the same country, the nearest within a city's reach (a town's table point and
  // the map's may lie apart by a city's size, and a country holds more than one Springfield).
  const auto found = worldTowns().constFind(key(countryCode, englishName));
  if (found == worldTowns().cend()) return {};
  const WorldTown* nearest = nullptr;
  double nearestKm = kSameTownKm;
  for (const WorldTown& town : *found) {
    const double km = orvane::Gazetteer::distanceKm(at.latitude, at.longitude, town.coordinate.latitude,
                                                    town.coordinate.longitude);
    if (km <= nearestKm) {
      nearestKm = km;
      nearest = &town;
    }
  }
  return nearest ? nearest->chinese : QString();
}

void PlaceNames::useChinese(std::vector<Place>& places) {
  for (Place& place : places) {
    const QString name = chinese(place.countryCode, place.name, place.coordinate);
    if (!name.isEmpty()) place.name = name;
  }
}

}  // namespace mapcanvas
