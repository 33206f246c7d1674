#include "OutsideSources.h"

#include "core/Settings.h"

QString OutsideSources::switchKey(Kind kind) {
  switch (kind) {
    case Kind::mapTiles:
      return kMapTilesSwitch;
    case Kind::placeSearch:
      return kPlaceSearchSwitch;
    case Kind::routes:
      return kRoutesSwitch;
    case Kind::landmarks:
      return kLandmarksSwitch;
  }
  return {};
}

bool OutsideSources::isOn(Kind kind, const Settings& settings) {
  const QString key = switchKey(kind);
  if (settings.contains(key)) return settings.boolValue(key, false);
  auto given = [&](const QString& addressKey) { return !settings.stringValue(addressKey).trimmed().isEmpty(); };
  switch (kind) {
    case Kind::placeSearch:
      return given(kNominatimBase) || given(kPhotonBase);
    case Kind::routes:
      return given(kRouterBase);
    case Kind::mapTiles:
    case Kind::landmarks:
      return false;
  }
  return false;
}

bool OutsideSources::isOn(Kind kind) { return isOn(kind, Settings::shared()); }

std::optional<QUrl> OutsideSources::address(Kind kind, const QString& key, const Settings& settings) {
  if (!isOn(kind, settings)) return std::nullopt;
  return usableBase(settings.stringValue(key));
}

std::optional<QUrl> OutsideSources::address(Kind kind, const QString& key) {
  return address(kind, key, Settings::shared());
}

std::optional<QUrl> OutsideSources::usableBase(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (text.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty() ||
      (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
    return std::nullopt;
  }
  return url;
}

bool OutsideSources::isTileTemplate(const QString& text) {
  const QString t = text.trimmed();
  for (const char* part : {"{z}", "{x}", "{y}"}) {
    if (!t.contains(QLatin1String(part))) return false;
  }
  // Filled in, it is an address like any other; a placeholder of another kind ({s}) leaves braces
  // that no address may hold.
  return !tileUrl(t, 1, 2, 3).isEmpty();
}

QUrl OutsideSources::tileUrl(const QString& urlTemplate, int z, int x, int y) {
  QString text = urlTemplate.trimmed();
  text.replace(QLatin1String("{z}"), QString::number(z));
  text.replace(QLatin1String("{x}"), QString::number(x));
  text.replace(QLatin1String("{y}"), QString::number(y));
  return usableBase(text).value_or(QUrl());
}
