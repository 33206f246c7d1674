#include "OnlineLandmarkSources.h"

bool OnlineLandmarkSources::isEmpty() const {
  return encyclopediaZh.isEmpty() && encyclopediaEn.isEmpty() && mapFeatures.isEmpty() && localSearch.isEmpty();
}

OnlineLandmarkSources OnlineLandmarkSources::fromSettings() {
  auto address = [](const QString& key) {
    return OutsideSources::address(OutsideSources::Kind::landmarks, key).value_or(QUrl());
  };
  OnlineLandmarkSources sources;
  sources.encyclopediaZh = address(kEncyclopediaZhKey);
  sources.encyclopediaEn = address(kEncyclopediaEnKey);
  sources.mapFeatures = address(kMapFeaturesKey);
  sources.localSearch = address(kLocalSearchKey);
  return sources;
}
