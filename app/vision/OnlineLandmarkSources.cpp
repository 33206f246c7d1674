#include "OnlineLandmarkSources.h"

#include "core/Settings.h"

bool OnlineLandmarkSources::isEmpty() const {
  return encyclopediaZh.isEmpty() && encyclopediaEn.isEmpty() && mapFeatures.isEmpty() && localSearch.isEmpty();
}

QUrl OnlineLandmarkSources::usableBase(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "https" && url.scheme() != "http")) return {};
  return url;
}

OnlineLandmarkSources OnlineLandmarkSources::fromSettings() {
  const Settings& settings = Settings::shared();
  if (!settings.boolValue(kSwitchKey, false)) return {};
  OnlineLandmarkSources sources;
  sources.encyclopediaZh = usableBase(settings.stringValue(kEncyclopediaZhKey));
  sources.encyclopediaEn = usableBase(settings.stringValue(kEncyclopediaEnKey));
  sources.mapFeatures = usableBase(settings.stringValue(kMapFeaturesKey));
  sources.localSearch = usableBase(settings.stringValue(kLocalSearchKey));
  return sources;
}
