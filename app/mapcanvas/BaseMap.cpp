#include "BaseMap.h"

#include "mapcanvas/TileServerProvider.h"

#include "core/OutsideSources.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include <QUrl>

namespace mapcanvas {

BaseMap::BaseMap() : tiles_(TileCache::shared()) {
  reload();
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == OutsideSources::kMapTilesSwitch || key == OutsideSources::kMapTilesTemplate ||
        key == OutsideSources::kMapTilesAttribution) {
      reload();
    }
  });
}

BaseMap& BaseMap::shared() {
  static BaseMap* instance = new BaseMap;  // lives as long as the process
  return *instance;
}

QString BaseMap::cacheDirectory() { return Paths::cacheDir() + QStringLiteral("/map_tiles"); }

QString BaseMap::attributionFor(const QString& urlTemplate, const QString& given) {
  const QString text = given.simplified();
  if (!text.isEmpty()) return text;
  return QStringLiteral("地图瓦片：") + OutsideSources::tileUrl(urlTemplate, 0, 0, 0).host();
}

void BaseMap::reload() {
  const Settings& settings = Settings::shared();
  const QString urlTemplate = settings.stringValue(OutsideSources::kMapTilesTemplate).trimmed();
  const bool on = OutsideSources::isOn(OutsideSources::Kind::mapTiles, settings) &&
                  OutsideSources::isTileTemplate(urlTemplate);
  const QString attribution =
      on ? attributionFor(urlTemplate, settings.stringValue(OutsideSources::kMapTilesAttribution)) : QString();
  const QString signature = on ? urlTemplate + QLatin1Char('\n') + attribution : QString();
  if (signature == signature_) return;
  signature_ = signature;
  if (!on) {
    tiles_ = TileCache::shared();
  } else {
    TileServerProvider::Config config;
    config.urlTemplate = urlTemplate;
    config.attribution = attribution;
    config.cacheDirectory = cacheDirectory();
    tiles_ = std::make_shared<TileCache>(std::make_shared<TileServerProvider>(config));
    tiles_->setFallback(TileCache::shared());
  }
  emit changed();
}

}  // namespace mapcanvas
