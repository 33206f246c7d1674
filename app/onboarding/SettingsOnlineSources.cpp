#include "SettingsOnlineSources.h"

#include "core/Settings.h"

using Kind = OutsideSources::Kind;

const QList<SettingsOnlineSources::Source>& SettingsOnlineSources::sources() {
  using F = FieldKind;
  static const QList<Source> all{
      {Kind::mapTiles,
       QStringLiteral("mapTiles"),
       QStringLiteral("在线地图瓦片"),
       QStringLiteral("开启后发送：所看区域每块瓦片的层级与行列号（z/x/y）和程序名称；照片、路线与地点都不发送。"
                      "瓦片缓存在本机，最多占用 256 MB。"),
       {{OutsideSources::kMapTilesTemplate, QStringLiteral("瓦片地址"),
         QStringLiteral("https://tile.example.org/{z}/{x}/{y}.png"), F::tileTemplate},
        {OutsideSources::kMapTilesAttribution, QStringLiteral("署名"), QStringLiteral("© 瓦片服务要求显示的署名"),
         F::text}}},
      {Kind::placeSearch,
       QStringLiteral("placeSearch"),
       QStringLiteral("地点搜索"),
       QStringLiteral("开启后发送：在 GPS 补全中输入的搜索文字，以及当前地图中心（用于就近排序）。"),
       {{OutsideSources::kNominatimBase, QStringLiteral("Nominatim 地址"), QStringLiteral("https://nominatim.example.org"),
         F::address},
        {OutsideSources::kPhotonBase, QStringLiteral("Photon 地址"), QStringLiteral("https://photon.example.org"),
         F::address}}},
      {Kind::routes,
       QStringLiteral("routes"),
       QStringLiteral("道路路线"),
       QStringLiteral("开启后发送：GPS 补全中前后两个锚点的坐标，用来沿道路推断拍摄位置。"),
       {{OutsideSources::kRouterBase, QStringLiteral("OSRM 路线服务地址"), QStringLiteral("https://router.example.org"),
         F::address}}},
      {Kind::landmarks,
       QStringLiteral("landmarks"),
       QStringLiteral("周边地标"),
       QStringLiteral("开启后发送：手绘回忆地图或 GPS 补全所看区域的中心坐标、检索半径与检索词。"),
       {{OutsideSources::kEncyclopediaZhBase, QStringLiteral("中文百科地址"), QStringLiteral("https://zh.wikipedia.org"),
         F::address},
        {OutsideSources::kEncyclopediaEnBase, QStringLiteral("英文百科地址"), QStringLiteral("https://en.wikipedia.org"),
         F::address},
        {OutsideSources::kMapFeaturesBase, QStringLiteral("地图要素查询（Overpass）地址"),
         QStringLiteral("https://overpass.example.org"), F::address},
        {OutsideSources::kLocalSearchBase, QStringLiteral("地点检索（Nominatim）地址"),
         QStringLiteral("https://nominatim.example.org"), F::address}}},
  };
  return all;
}

QString SettingsOnlineSources::privacyNote() {
  return QStringLiteral("以下联网服务默认全部关闭。关闭时，不会有任何请求离开这台电脑；开启某项后，"
                        "也只把该项写明的内容发往你填写的地址。离线地图、离线地名与照片索引始终在本机完成。");
}

SettingsOnlineSources::SettingsOnlineSources(Settings& settings) : settings_(settings) {}

bool SettingsOnlineSources::isOn(Kind kind) const { return OutsideSources::isOn(kind, settings_); }

void SettingsOnlineSources::setOn(Kind kind, bool on) { settings_.setValue(OutsideSources::switchKey(kind), on); }

QString SettingsOnlineSources::text(const Field& field) const { return settings_.stringValue(field.key); }

std::optional<QString> SettingsOnlineSources::problem(const Field& field, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  switch (field.kind) {
    case FieldKind::address:
      if (OutsideSources::usableBase(t)) return std::nullopt;
      return QStringLiteral("地址需以 http:// 或 https:// 开头，并写明主机名。");
    case FieldKind::tileTemplate:
      if (OutsideSources::isTileTemplate(t)) return std::nullopt;
      return QStringLiteral("瓦片地址需以 http:// 或 https:// 开头，并含有 {z}、{x}、{y} 三处占位。");
    case FieldKind::text:
      if (t.size() <= 200) return std::nullopt;
      return QStringLiteral("署名最多 200 个字。");
  }
  return std::nullopt;
}

std::optional<QString> SettingsOnlineSources::setText(const Field& field, const QString& text) {
  if (auto why = problem(field, text)) return why;
  const QString t = field.kind == FieldKind::text ? text.simplified() : text.trimmed();
  if (t == settings_.stringValue(field.key)) return std::nullopt;
  if (t.isEmpty()) {
    settings_.remove(field.key);
  } else {
    settings_.setValue(field.key, t);
  }
  return std::nullopt;
}

QStringList SettingsOnlineSources::hosts(const Source& source) const {
  QStringList hosts;
  for (const Field& field : source.fields) {
    const QString t = text(field).trimmed();
    QString host;
    if (field.kind == FieldKind::address) {
      if (const auto url = OutsideSources::usableBase(t)) host = url->host();
    } else if (field.kind == FieldKind::tileTemplate && OutsideSources::isTileTemplate(t)) {
      host = OutsideSources::tileUrl(t, 0, 0, 0).host();
    }
    if (!host.isEmpty() && !hosts.contains(host)) hosts << host;
  }
  return hosts;
}

bool SettingsOnlineSources::needsAddress(const Source& source) const {
  return isOn(source.kind) && hosts(source).isEmpty();
}

QString SettingsOnlineSources::status(const Source& source) const {
  if (!isOn(source.kind)) return QStringLiteral("已关闭：不会发出任何请求。");
  const QStringList where = hosts(source);
  if (where.isEmpty()) return QStringLiteral("已开启，但还没有可用的地址，所以不会发出请求。");
  return QStringLiteral("已开启：请求发往 ") + where.join(QStringLiteral("、")) + QStringLiteral("。");
}
