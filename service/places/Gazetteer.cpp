/*
 * Builds a table of the world's towns with Chinese names and answers position and name lookups
 * from memory. loadSystemTable() merges libgeonames records with names from gettext catalogues,
 * ICU, iso-codes and a built-in list; the constructor then sorts the towns into one-degree cells
 * and, once that grid stands, picks their labels. Position lookups go through best(), which scans
 * the cells around a point and lets the caller's score decide among the towns in range, while
 * search() walks the whole table. Returned pointers refer into places_, so they last as long as
 * the gazetteer.
 */
#include "places/Gazetteer.h"

#include "base/PathText.h"

#include <geonames/geonames.h>
#include <nlohmann/json.hpp>
#include <opencc/opencc.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace orvane {

namespace {

// The grid has one cell per degree: row 0 begins at latitude -90 and column 0 at longitude -180.
// cellOf() and best() must agree on this layout.
constexpr int kRows = 180;
constexpr int kColumns = 360;
constexpr double kKmPerDegree = 111.32;
constexpr double kEarthDiameterKm = 12742.0;

// A gettext catalogue (.mo): original text to translation. Empty when unreadable.
std::unordered_map<std::string, std::string> readCatalogue(const std::string& path) {
  std::unordered_map<std::string, std::string> entries;
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixed header is seven 32-bit words, 28 bytes. A file that could not be opened reads as
  // empty data and leaves here too.
  if (data.size() < 28) return entries;
  const auto word = [&](size_t at) -> std::uint32_t {
    // Past the end a word reads as 0, so a truncated file cannot cause a read outside the buffer.
    if (at + 4 > data.size()) return 0;
    std::uint32_t v;
    // Copied byte by byte because an offset taken from the file need not be aligned for a 32-bit
    // read.
    std::memcpy(&v, data.data() + at, 4);
    return v;
  };
  if (word(0) != 0x950412de) return entries;  // only the machine's own byte order is written by Debian's tools
  const std::uint32_t count = word(8);
  const std::uint32_t originals = word(12);
  const std::uint32_t translations = word(16);
  // Both tables hold 8-byte entries, a length followed by an offset from the start of the file.
  // With a table at 28, entry 2 lies at 28 + 2 * 8 = 44: its length is read at 44 and its offset
  // at 48.
  const auto text = [&](std::uint32_t table, std::uint32_t i) -> std::optional<std::string> {
    const size_t at = static_cast<size_t>(table) + static_cast<size_t>(i) * 8;
    const std::uint32_t length = word(at);
    const std::uint32_t offset = word(at + 4);
    // The sum is widened to size_t first, as two large 32-bit values added in 32 bits could wrap
    // round to a small number and pass the check.
    if (at + 8 > data.size() || static_cast<size_t>(offset) + length > data.size()) return std::nullopt;
    return data.substr(offset, length);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    auto key = text(originals, i);
    auto value = text(translations, i);
    // The empty original is gettext's own entry for the catalogue's metadata, not a name. Dropping
    // it also means that a lookup with an empty key finds nothing, which loadSystemTable() relies
    // on for towns without an id.
    if (!key || !value || key->empty() || value->empty()) continue;
    entries.emplace(std::move(*key), std::move(*value));
  }
  return entries;
}

// Traditional Chinese to simplified; the text itself when OpenCC cannot be opened.
class Simplifier {
 public:
  Simplifier() : converter_(opencc_open("t2s.json")) {}
  ~Simplifier() {
    // opencc_open() reports failure with the handle value -1, not null, so that is the value
    // tested here and before each conversion.
    if (converter_ != reinterpret_cast<opencc_t>(-1)) opencc_close(converter_);
  }
  // A copy would hold the same handle, and both destructors would close it.
  Simplifier(const Simplifier&) = delete;
  Simplifier& operator=(const Simplifier&) = delete;

  std::string operator()(const std::string& text) const {
    if (converter_ == reinterpret_cast<opencc_t>(-1)) return text;
    // OpenCC allocates the result and the caller has to release it with the library's own
    // function, hence the copy into a string first. A null result means the conversion failed, and
    // the text is returned unchanged.
    char* converted = opencc_convert_utf8(converter_, text.c_str(), text.size());
    if (!converted) return text;
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
  }

 private:
  opencc_t converter_;
};

// A query folded as the names were, so that "東京" finds 东京. One converter serves every
// thread, one at a time.
std::string simplifiedQuery(const std::string& query) {
  // Plain ASCII has nothing to convert, so such a query neither opens OpenCC nor waits for the
  // lock. The cast matters where char is signed: bytes of 0x80 and above would be negative and
  // pass as ASCII.
  if (std::all_of(query.begin(), query.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return query;
  static const Simplifier simplify;
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  return simplify(query);
}

// A catalogue's Chinese for a town: only text with Chinese in it (the catalogues give some towns
// a Latin spelling), and as a map names the city, not its administration ("盐城市" is 盐城; a
// one-character city keeps it).
std::string townName(std::string chinese) {
  if (!Gazetteer::hasHan(chinese)) return {};
  static const std::string city = "市";
  // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped.
  const auto codePoints = std::count_if(chinese.begin(), chinese.end(), [](char c) { return (c & 0xC0) != 0x80; });
  // "盐城市" has three characters in 9 bytes and is cut to 6 bytes, 盐城. A two-character name such as
  // "沙市" fails the first test and stays whole, since one character alone would be left.
  if (codePoints >= 3 && chinese.size() > city.size() && chinese.compare(chinese.size() - city.size(), city.size(), city) == 0) {
    chinese.resize(chinese.size() - city.size());
  }
  return chinese;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Chinese names of large cities that the table's catalogues and ICU lack, spell in Latin letters
// ("Huchow") or name otherwise (Kunshan as its old seat 玉山), by country and Latin name; the most
// populous town of that name there takes it as its own name.
constexpr struct {
  // Must equal the table's country code exactly, while the Latin name is compared folded, so the
  // kind of apostrophe in "Xi’an" or the dot of "İstanbul" makes no difference. An entry that
  // matches no town has no effect, which lets a city be listed under two spellings (Astana and
  // Nur-Sultan).
  const char* country;
  const char* latin;
  const char* chinese;
} kCityNames[] = {
    {"CN", "Beijing", "北京"}, {"CN", "Guangzhou", "广州"}, {"CN", "Shenzhen", "深圳"},
    {"CN", "Tianjin", "天津"}, {"CN", "Chongqing", "重庆"}, {"CN", "Chengdu", "成都"},
    {"CN", "Wuhan", "武汉"}, {"CN", "Xi’an", "西安"}, {"CN", "Hangzhou", "杭州"},
    {"CN", "Jinan", "济南"}, {"CN", "Zhengzhou", "郑州"}, {"CN", "Changchun", "长春"},
    {"CN", "Shantou", "汕头"}, {"US", "New York City", "纽约"}, {"CN", "Taiyuan", "太原"},
    {"CN", "Lanzhou", "兰州"}, {"CN", "Changsha", "长沙"}, {"CN", "Guiyang", "贵阳"},
    {"CN", "Nanning", "南宁"}, {"CN", "Fuzhou", "福州"}, {"CN", "Nanchang", "南昌"},
    {"CN", "Hefei", "合肥"}, {"CN", "Shijiazhuang", "石家庄"}, {"CN", "Hohhot", "呼和浩特"},
    {"CN", "Yinchuan", "银川"}, {"CN", "Xining", "西宁"}, {"CN", "Haikou", "海口"},
    {"CN", "Sanya", "三亚"}, {"CN", "Datong", "大同"}, {"CN", "Yantai", "烟台"},
    {"CN", "Wenzhou", "温州"}, {"CN", "Ningbo", "宁波"}, {"CN", "Wuxi", "无锡"},
    {"CN", "Foshan", "佛山"}, {"CN", "Tangshan", "唐山"}, {"CN", "Luoyang", "洛阳"},
    {"CN", "Xuzhou", "徐州"}, {"CN", "Anshan", "鞍山"}, {"CN", "Jilin", "吉林"},
    {"CN", "Baotou", "包头"}, {"CN", "Handan", "邯郸"}, {"CN", "Zibo", "淄博"},
    {"CN", "Changzhou", "常州"}, {"CN", "Nantong", "南通"}, {"CN", "Yangzhou", "扬州"},
    {"CN", "Guilin", "桂林"}, {"CN", "Zhuhai", "珠海"}, {"CN", "Yingkou", "营口"},
    {"CN", "Cangzhou", "沧州"}, {"CN", "Anyang", "安阳"}, {"CN", "Tianshui", "天水"},
    {"CN", "Shiyan", "十堰"}, {"CN", "Xinyang", "信阳"}, {"CN", "Hengyang", "衡阳"},
    {"CN", "Puyang", "濮阳"}, {"CN", "Ordos", "鄂尔多斯"}, {"CN", "Tai’an", "泰安"},
    {"CN", "Tongshan", "铜山"}, {"CN", "Nanchong", "南充"}, {"CN", "Dongguan", "东莞"},
    {"CN", "Zhongshan", "中山"}, {"CN", "Huizhou", "惠州"}, {"CN", "Quanzhou", "泉州"},
    {"CN", "Weifang", "潍坊"}, {"CN", "Linyi", "临沂"}, {"CN", "Baoding", "保定"},
    {"CN", "Daqing", "大庆"}, {"CN", "Qiqihar", "齐齐哈尔"}, {"TW", "Taichung", "台中"},
    {"TW", "Tainan", "台南"}, {"TR", "İstanbul", "伊斯坦布尔"}, {"IN", "Bengaluru", "班加罗尔"},
    {"KZ", "Astana", "阿斯塔纳"}, {"CN", "Kunshan", "昆山"}, {"CN", "Huzhou", "湖州"},
    {"CN", "Changshu City", "常熟"}, {"JP", "Sendai", "仙台"}, {"MM", "Nay Pyi Taw", "内比都"},
    {"CN", "Nanjing", "南京"}, {"CN", "Shenyang", "沈阳"}, {"CN", "Harbin", "哈尔滨"},
    {"CN", "Suzhou", "苏州"}, {"CN", "Qingdao", "青岛"}, {"CN", "Dalian", "大连"},
    {"CN", "Xiamen", "厦门"}, {"CN", "Kunming", "昆明"}, {"CN", "Lhasa", "拉萨"},
    {"JP", "Osaka", "大阪"}, {"JP", "Kyoto", "京都"}, {"JP", "Yokohama", "横滨"},
    {"KR", "Busan", "釜山"}, {"US", "Washington", "华盛顿"}, {"US", "San Francisco", "旧金山"},
    {"US", "Seattle", "西雅图"}, {"US", "Boston", "波士顿"}, {"IN", "Mumbai", "孟买"},
    {"IN", "Delhi", "德里"}, {"IN", "New Delhi", "新德里"}, {"AU", "Canberra", "堪培拉"},
    {"CA", "Ottawa", "渥太华"}, {"TR", "Ankara", "安卡拉"}, {"BR", "Brasília", "巴西利亚"},
    {"BR", "Rio de Janeiro", "里约热内卢"}, {"CH", "Geneva", "日内瓦"}, {"IT", "Milan", "米兰"},
    {"IT", "Venice", "威尼斯"}, {"IT", "Florence", "佛罗伦萨"}, {"DE", "Munich", "慕尼黑"},
    {"DE", "Frankfurt", "法兰克福"}, {"DE", "Hamburg", "汉堡"}, {"ES", "Barcelona", "巴塞罗那"},
    {"RU", "Saint Petersburg", "圣彼得堡"}, {"VN", "Hanoi", "河内"}, {"TW", "Kaohsiung", "高雄"},
    {"KZ", "Nur-Sultan", "阿斯塔纳"},
};

// ICU's Chinese name of the city a time zone is named after, when it is this town (same folded
// name): "America/Sao_Paulo" names São Paulo 圣保罗.
class ZoneCities {
 public:
  ZoneCities() {
    UErrorCode status = U_ZERO_ERROR;
    chinese_.reset(icu::TimeZoneNames::createInstance(icu::Locale("zh_CN"), status));
    english_.reset(icu::TimeZoneNames::createInstance(icu::Locale("en"), status));
    // Half a pair is of no use: the English name proves that the zone's city is this town, the
    // Chinese one is the answer. If either is unavailable both are dropped, and chineseFor()
    // returns empty text.
    if (U_FAILURE(status)) chinese_.reset(), english_.reset();
  }
  // Not const, because it fills the cache: many towns share a zone, so its two names are fetched
  // and folded once. The result is whatever ICU gives and may lack Chinese characters; the caller
  // passes it through townName() to filter that.
  std::string chineseFor(const std::string& zone, const std::string& townName) {
    if (!chinese_ || !english_ || zone.empty()) return {};
    auto found = zones_.find(zone);
    if (found == zones_.end()) {
      icu::UnicodeString en, zh;
      const icu::UnicodeString id = icu::UnicodeString::fromUTF8(zone);
      english_->getExemplarLocationName(id, en);
      chinese_->getExemplarLocationName(id, zh);
      found = zones_.emplace(zone, std::pair{Gazetteer::folded(utf8(en)), utf8(zh)}).first;
    }
    const auto& [english, chinese] = found->second;
    // The zone is shared by towns far from its city, so the names have to agree: in
    // "America/Sao_Paulo" a town folding to "saopaulo" gets the Chinese name and the others get
    // nothing. The test for an empty name keeps a zone without an English city from matching a
    // town whose name folds to nothing.
    return !english.empty() && english == Gazetteer::folded(townName) ? chinese : std::string();
  }

 private:
  std::unique_ptr<icu::TimeZoneNames> chinese_, english_;
  std::unordered_map<std::string, std::pair<std::string, std::string>> zones_;
};

// The Chinese names of countries' first-level regions by country and folded English name, from
// iso-codes' list and its Chinese catalogue.
std::unordered_map<std::string, std::string> regionNames() {
  std::unordered_map<std::string, std::string> names;
  const auto chinese = readCatalogue("/usr/share/locale/zh_CN/LC_MESSAGES/iso_3166-2.mo");
  std::ifstream in("/usr/share/iso-codes/json/iso_3166-2.json");
  // With exceptions turned off, a missing or malformed file gives a discarded value, which is not
  // an object and so ends in an empty map below.
  const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
  if (chinese.empty() || !list.is_object() || !list.contains("3166-2") || !list["3166-2"].is_array()) return names;
  for (const nlohmann::json& entry : list["3166-2"]) {
    // value() with a null default covers both a missing key and one of another type, so the get()
    // calls below cannot throw.
    if (!entry.is_object() || !entry.value("code", nlohmann::json()).is_string() ||
        !entry.value("name", nlohmann::json()).is_string()) {
      continue;
    }
    const std::string code = entry["code"].get<std::string>();
    const std::string name = entry["name"].get<std::string>();
    const auto zh = chinese.find(name);
    // A usable code has the country's two letters and something after them, as in "US-CA".
    if (code.size() < 3 || zh == chinese.end() || !Gazetteer::hasHan(zh->second)) continue;
    // "US-CA" with the name "California" is filed as "US|california". loadSystemTable() builds the
    // same key from a town's country and region, so the two must change together. When two regions
    // fold to one key, the first keeps its place.
    names.emplace(code.substr(0, 2) + "|" + Gazetteer::folded(name), zh->second);
  }
  return names;
}

// ICU's Chinese name of a country by its two-letter code.
std::string countryName(const std::string& code) {
  if (code.size() != 2) return {};
  icu::UnicodeString name;
  icu::Locale(nullptr, code.c_str()).getDisplayCountry(icu::Locale("zh_CN"), name);
  const std::string text = utf8(name);
  // ICU falls back to other text, such as the code itself, when it has no Chinese name, so text
  // without a Chinese character counts as unknown.
  return Gazetteer::hasHan(text) ? text : std::string();
}

}  // namespace

// Decomposes the name, then drops marks, spaces and punctuation and folds case: "São Paulo"
// becomes "saopaulo" and "Xi’an" becomes "xian". Letters that do not decompose, such as "ø", stay
// as they are. Both sides of a comparison have to pass through here, and a name made of
// punctuation alone folds to empty text.
std::string Gazetteer::folded(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
  if (U_SUCCESS(status) && nfkd) text = nfkd->normalize(text, status);
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    // A character outside the basic plane takes two UTF-16 units, so the step is 1 or 2.
    i += U16_LENGTH(c);
    const int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK) continue;
    if (u_isspace(c) || u_ispunct(c)) continue;
    out.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  }
  return utf8(out);
}

// Goes by the Unicode script, so traditional and simplified characters both count, while kana,
// hangul and Chinese punctuation do not.
bool Gazetteer::hasHan(const std::string& text) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    // Reset for each character, because ICU functions do nothing when handed a status that already
    // holds an error.
    UErrorCode status = U_ZERO_ERROR;
    if (uscript_getScript(c, &status) == USCRIPT_HAN) return true;
  }
  return false;
}

// Haversine formula. One degree of latitude gives 12742 * asin(sin(0.5°)), about 111.19 km. The
// squared sine also makes longitudes 359 degrees apart come out as 1 degree apart, so the date
// line needs no special case.
double Gazetteer::distanceKm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double r = std::numbers::pi / 180.0;
  const double s1 = std::sin((lat2 - lat1) * r / 2);
  const double s2 = std::sin((lon2 - lon1) * r / 2);
  const double h = s1 * s1 + std::cos(lat1 * r) * std::cos(lat2 * r) * s2 * s2;
  // Rounding can push the root slightly above 1 for points on opposite sides of the globe, and
  // asin() would then return NaN.
  return kEarthDiameterKm * std::asin(std::min(std::sqrt(h), 1.0));
}

// Groups the towns by cell with a counting sort. Coordinates must be finite, because cellOf()
// converts them to int; loadSystemTable() drops records that are not. places_ keeps its order and
// size from here on, which the indices in order_ and the pointers handed out depend on.
Gazetteer::Gazetteer(std::vector<GazetteerPlace> places) : places_(std::move(places)) {
  std::vector<std::uint32_t> counts(static_cast<size_t>(kRows) * kColumns + 1, 0);
  // Counts are stored one slot further on, so that after the running sum entry c is where cell c
  // starts and entry c + 1 where it ends. Cells holding 2, 0 and 3 towns give 0, 2, 2, 5: the
  // empty cell starts and ends at 2.
  for (const GazetteerPlace& p : places_) ++counts[static_cast<size_t>(cellOf(p.latitude, p.longitude)) + 1];
  for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  cellStart_ = counts;
  order_.assign(places_.size(), 0);
  // Write positions that move as the cells fill, kept apart so that the starts in cellStart_ stay
  // intact.
  std::vector<std::uint32_t> next(counts.begin(), counts.end() - 1);
  for (std::uint32_t i = 0; i < places_.size(); ++i) {
    order_[next[static_cast<size_t>(cellOf(places_[i].latitude, places_[i].longitude))]++] = i;
  }
  // Has to come last: it searches through best(), which reads cellStart_ and order_.
  chooseLabels();
}

// Picks labels from the towns' own data, not from labels already chosen, so a borrowed name is not
// passed on from suburb to suburb and the order of the towns does not matter.
void Gazetteer::chooseLabels() {
  for (GazetteerPlace& p : places_) p.foldedName = folded(p.name);
  std::vector<std::pair<std::string, GazetteerNameSource>> chosen(places_.size());
  for (size_t i = 0; i < places_.size(); ++i) {
    const GazetteerPlace& p = places_[i];
    if (hasHan(p.localName)) {
      chosen[i] = {p.localName, GazetteerNameSource::own};
      continue;
    }
    // A town without a Chinese name of its own takes the bigger town it lies by (a suburb its
    // city: Guarulhos is São Paulo's), as a person there would say.
    const auto city = best(p.latitude, p.longitude, kRadiusKm, [&](const GazetteerPlace& q, double km) {
      // Reach lets size count against distance: a city of 1.5 million 20 km away scores 20 / 3 =
      // 6.7 and wins over a town of 15,000 at 8 km. The town itself is ruled out, as its
      // population is not greater than its own.
      return hasHan(q.localName) && q.population > p.population ? reach(km, q.population)
                                                                : std::numeric_limits<double>::infinity();
    });
    // best() returns a town even if all in range scored infinity, so the conditions are tested
    // again on the winner.
    if (city && hasHan(city->place->localName) && city->place->population > p.population) {
      chosen[i] = {city->place->localName, GazetteerNameSource::nearbyTown};
    } else if (!p.regionLocal.empty()) {
      chosen[i] = {p.regionLocal, GazetteerNameSource::region};
    } else if (!p.countryLocal.empty()) {
      chosen[i] = {p.countryLocal, GazetteerNameSource::country};
    } else {
      chosen[i] = {p.name, GazetteerNameSource::latin};
    }
  }
  for (size_t i = 0; i < places_.size(); ++i) {
    places_[i].chosenLabel = std::move(chosen[i].first);
    places_[i].labelSource = chosen[i].second;
  }
}

// Two passes: first the nearest town of the same country and folded name in the wider radius,
// then, if there is none, the nearest town of that country in the narrower one, whatever its name.
// Returns null when both fail or the coordinate is unusable.
const GazetteerPlace* Gazetteer::town(const std::string& countryCode, const std::string& name, double latitude,
                                      double longitude, double sameNameKm, double samePlaceKm) const {
  const std::string wanted = folded(name);
  const auto sameCountry = [&](const GazetteerPlace& p) {
    // The sizes are compared first because this form of std::equal reads as many characters from
    // the second string as the first one has.
    return p.countryCode.size() == countryCode.size() &&
           std::equal(p.countryCode.begin(), p.countryCode.end(), countryCode.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
  };
  const auto named = best(latitude, longitude, sameNameKm, [&](const GazetteerPlace& p, double km) {
    return sameCountry(p) && p.foldedName == wanted ? km : std::numeric_limits<double>::infinity();
  });
  // A match with an infinite score is possible here too, when towns are in range but none
  // qualifies, so the winner is checked again.
  if (named && sameCountry(*named->place) && named->place->foldedName == wanted) return named->place;
  const auto near = best(latitude, longitude, samePlaceKm, [&](const GazetteerPlace& p, double km) {
    return sameCountry(p) ? km : std::numeric_limits<double>::infinity();
  });
  return near && sameCountry(*near->place) ? near->place : nullptr;
}

const Gazetteer& Gazetteer::shared() {
  // The language guarantees one initialisation even when several threads arrive at once; the
  // others wait until the table is loaded.
  static const Gazetteer gazetteer(loadSystemTable());
  return gazetteer;
}

std::vector<GazetteerPlace> Gazetteer::loadSystemTable() {
  // The table's Chinese catalogues, simplified ones first; the others made simplified.
  struct Catalogue {
    std::unordered_map<std::string, std::string> entries;
    bool simplified;
  };
  std::vector<Catalogue> catalogues;
  for (const auto& [locale, simplified] : {std::pair{"zh_CN", true}, std::pair{"zh_SG", true}, std::pair{"zh", false},
                                           std::pair{"zh_TW", false}, std::pair{"zh_HK", false}}) {
    catalogues.push_back({readCatalogue(std::string("/usr/share/locale/") + locale + "/LC_MESSAGES/geonames.mo"), simplified});
  }
  const Simplifier simplify;
  // Takes the first catalogue that yields a usable name. An entry in Latin letters comes back
  // empty from townName(), and the search goes on to the next catalogue instead of stopping there.
  const auto chineseOf = [&](const std::string& key) -> std::string {
    for (const Catalogue& c : catalogues) {
      const auto it = c.entries.find(key);
      if (it == c.entries.end()) continue;
      std::string name = townName(c.simplified ? it->second : simplify(it->second));
      if (!name.empty()) return name;
    }
    return {};
  };
  ZoneCities zones;
  const auto regions = regionNames();
  std::unordered_map<std::string, std::string> countries;
  std::vector<GazetteerPlace> places;
  const int n = geonames_get_n_cities();
  places.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    GeonamesCity* city = geonames_get_city(i);
    if (!city) continue;
    GazetteerPlace p;
    // The record's first member is the town's geonames id, the catalogues' key.
    std::string id;
    if (g_variant_n_children(city) > 0) {
      // This returns a new reference that has to be released, and the string belongs to it, so the
      // id is copied before the unref.
      GVariant* first = g_variant_get_child_value(city, 0);
      if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING)) id = g_variant_get_string(first, nullptr);
      g_variant_unref(first);
    }
    if (const char* name = geonames_city_get_name(city)) p.name = name;
    if (const char* code = geonames_city_get_country_code(city)) p.countryCode = code;
    if (const char* state = geonames_city_get_state(city)) p.region = state;
    std::string zone;
    if (const char* tz = geonames_city_get_timezone(city)) zone = tz;
    p.latitude = geonames_city_get_latitude(city);
    p.longitude = geonames_city_get_longitude(city);
    p.population = geonames_city_get_population(city);
    // The record is released once its texts have been copied into strings; no getter may be called
    // on it after this.
    geonames_city_free(city);
    p.localName = chineseOf(id);
    // The time zone's city is a fallback for towns the catalogues leave without a Chinese name.
    if (p.localName.empty()) p.localName = townName(zones.chineseFor(zone, p.name));
    if (const auto r = regions.find(p.countryCode + "|" + folded(p.region)); r != regions.end()) p.regionLocal = r->second;
    auto country = countries.find(p.countryCode);
    // An empty name is kept in the map as well, so ICU is asked once per country code.
    if (country == countries.end()) country = countries.emplace(p.countryCode, countryName(p.countryCode)).first;
    p.countryLocal = country->second;
    // Past this point a town has a name and a finite, in-range position, as the grid requires.
    if (!p.name.empty() && usableCoordinate(p.latitude, p.longitude)) places.push_back(std::move(p));
  }
  // Holds pointers into places, so it is built after the last push_back; a later one could move
  // the towns and leave the pointers dangling.
  std::unordered_map<std::string, GazetteerPlace*> biggest;  // country|folded name → its most populous town
  for (GazetteerPlace& p : places) {
    GazetteerPlace*& town = biggest[p.countryCode + "|" + folded(p.name)];
    // On equal populations the town listed first stays.
    if (!town || p.population > town->population) town = &p;
  }
  // Applied last, so these names replace what the catalogues or ICU supplied.
  for (const auto& city : kCityNames) {
    const auto found = biggest.find(std::string(city.country) + "|" + folded(city.latin));
    if (found != biggest.end()) found->second->localName = city.chinese;
  }
  return places;
}

bool Gazetteer::usableCoordinate(double latitude, double longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  if (std::abs(latitude) > 90 || std::abs(longitude) > 180) return false;
  // Both have to be zero: a point on the equator at longitude 10 is still usable.
  return !(latitude == 0 && longitude == 0);
}

// Latitude 31.2 and longitude 121.5 give row 121 and column 301, cell 121 * 360 + 301 = 43861. The
// clamp puts latitude 90 in the last row and longitude 180 in the last column, where the plain
// formula would give 180 and 360.
int Gazetteer::cellOf(double latitude, double longitude) {
  const int row = std::clamp(static_cast<int>(std::floor(latitude + 90)), 0, kRows - 1);
  const int column = std::clamp(static_cast<int>(std::floor(longitude + 180)), 0, kColumns - 1);
  return row * kColumns + column;
}

// The divisor is 1 at 15,000 people, 2 at 150,000 and 3 at 1.5 million, so 10 km from a town of
// 150,000 counts as 5. Populations below 15,000, zero included, are held at a ratio of 1, which
// keeps the logarithm from going negative or infinite.
double Gazetteer::reach(double distanceKm, std::uint32_t population) {
  // The table starts at about 15,000 people: those keep their distance, a city of 1.5 million
  // has its distances cut to a third.
  return distanceKm / (1.0 + std::log10(std::max(1.0, population / 15000.0)));
}

std::optional<GazetteerMatch> Gazetteer::nearest(double latitude, double longitude, double radiusKm) const {
  return best(latitude, longitude, radiusKm, [](const GazetteerPlace&, double km) { return km; });
}

// The radius applies to the real distance, and the match reports the real distance; the shrunk one
// only ranks the towns.
std::optional<GazetteerMatch> Gazetteer::place(double latitude, double longitude, double radiusKm) const {
  return best(latitude, longitude, radiusKm, [](const GazetteerPlace& p, double km) { return reach(km, p.population); });
}

// Returns the town with the lowest score among those within radiusKm. Scores rank towns but do not
// exclude them: with an infinite score a town can still win if nothing better is in range, so
// callers that use infinity to rule towns out must check the result.
template <class Score>
std::optional<GazetteerMatch> Gazetteer::best(double latitude, double longitude, double radiusKm, Score score) const {
  if (!usableCoordinate(latitude, longitude) || places_.empty()) return std::nullopt;
  // Rounded up so that the neighbouring rows are included: 30 km is 0.27 of a degree and gives one
  // row on either side.
  const int rowSpan = static_cast<int>(std::ceil(radiusKm / kKmPerDegree));
  const double rowCentre = std::floor(latitude + 90);
  std::optional<GazetteerMatch> found;
  double foundScore = 0;
  for (int dr = -rowSpan; dr <= rowSpan; ++dr) {
    const int row = static_cast<int>(rowCentre) + dr;
    if (row < 0 || row >= kRows) continue;
    // The widest the cells of this row can be apart for the radius: near the poles, all of them.
    const double edgeLat = std::min(std::abs(row - 90.0), std::abs(row + 1 - 90.0));
    // Degrees of longitude shrink towards the poles, so the row's poleward edge is used, one
    // degree beyond edgeLat. Row 121 covers latitudes 31 to 32: cos(32°) gives about 94.4 km per
    // degree, and 30 km then needs one column on either side.
    const double kmPerLonDegree = kKmPerDegree * std::cos(std::min(edgeLat + 1, 90.0) * std::numbers::pi / 180);
    // Close to a pole a degree of longitude is nearly nothing. This branch takes half the globe on
    // either side and avoids a division whose result could be too large for an int.
    const int columnSpan = kmPerLonDegree <= radiusKm / kColumns
                               ? kColumns / 2
                               : std::min(kColumns / 2, static_cast<int>(std::ceil(radiusKm / kmPerLonDegree)));
    const int columnCentre = static_cast<int>(std::floor(std::clamp(longitude, -180.0, 179.999999) + 180));
    // Half the globe on both sides plus the centre makes 361 columns; the limit keeps one cell
    // from being visited twice.
    const int columns = std::min(2 * columnSpan + 1, kColumns);
    for (int c = 0; c < columns; ++c) {
      // Wraps across the date line: column 360 becomes 0 and -1 becomes 359. The second addition
      // is needed because % keeps the sign of a negative number.
      const int column = ((columnCentre - columnSpan + c) % kColumns + kColumns) % kColumns;
      const size_t cell = static_cast<size_t>(row) * kColumns + static_cast<size_t>(column);
      for (std::uint32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
        const GazetteerPlace& p = places_[order_[k]];
        const double d = distanceKm(latitude, longitude, p.latitude, p.longitude);
        // Cells reach beyond the circle, so the distance decides, not the cell.
        if (d > radiusKm) continue;
        const double value = score(p, d);
        // Equal scores go to the town listed first, so the answer never depends on the cell order.
        if (!found || value < foundScore || (value == foundScore && &p < found->place)) {
          found = GazetteerMatch{&p, d};
          foundScore = value;
        }
      }
    }
  }
  return found;
}

std::optional<std::string> Gazetteer::label(double latitude, double longitude) const {
  const auto match = place(latitude, longitude);
  if (!match) return std::nullopt;
  return match->place->label();
}

std::vector<const GazetteerPlace*> Gazetteer::search(const std::string& query, size_t limit) const {
  std::vector<const GazetteerPlace*> found;
  const std::string wanted = lowerAscii(simplifiedQuery(query));
  // Empty text is the beginning of any name and would match the whole table.
  if (wanted.empty() || limit == 0) return found;
  // 0: the name itself, 1: it begins so, 2: it holds it somewhere.
  std::vector<std::pair<int, const GazetteerPlace*>> ranked;
  for (const GazetteerPlace& p : places_) {
    // 3 means no match. The better rank of the two names counts, so a town found by its exact
    // Latin name is not held back by its Chinese one.
    int rank = 3;
    for (const std::string* name : {&p.localName, &p.name}) {
      if (name->empty()) continue;
      const std::string lower = lowerAscii(*name);
      if (lower == wanted) {
        rank = 0;
      } else if (lower.rfind(wanted, 0) == 0) {
        rank = std::min(rank, 1);
      } else if (lower.find(wanted) != std::string::npos) {
        rank = std::min(rank, 2);
      }
    }
    if (rank < 3) ranked.emplace_back(rank, &p);
  }
  // Being stable, the sort leaves towns of equal rank and population in table order, so repeated
  // searches agree.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->population > b.second->population;
  });
  // The limit is applied after sorting; stopping the scan early would return the towns listed
  // first, not the best matches.
  for (size_t i = 0; i < ranked.size() && i < limit; ++i) found.push_back(ranked[i].second);
  return found;
}

}  // namespace orvane
