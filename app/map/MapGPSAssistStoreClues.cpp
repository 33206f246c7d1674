// The store's clues for the focused photo: what the device reads from it, and the candidates.
#include "GPSRouteInterpolator.h"
#include "MapGPSAssistStore.h"
#include "MapGPSSystemLibrarySource.h"
#include "MapGeometry.h"
#include "MapPlaceClient.h"
#include "vision/MapRegionStyleResolver.h"
#include "vision/OnDeviceArtEngine.h"
#include "vision/OnlineLandmarkEnricher.h"
#include "vision/ServiceSceneObservations.h"
#include "vision/TesseractTextRecognizer.h"

#include <QPointer>

// Gathers evidence about the focused photo step by step and composes it into place candidates,
// using either injected analysers or the device's defaults. Cached route, image likeness, read
// texts and a located twin come first, since together they give the working position from which
// signs and landmarks are then searched. Each wait can outlast the selection or the store, so a
// generation number is compared after it and a superseded run stops. The outcome may also place
// the position, unless the user has picked one; applying a candidate counts as such a pick.
MapGPSAssistStore::ClueAnalysers MapGPSAssistStore::analysers() const {
  if (analysers_) return *analysers_;
  // The lambdas capture this copy instead of the store, so a call still suspended never reads a
  // destroyed object.
  const QUrl base = baseUrl_;
  ClueAnalysers a;
  a.load = [base](QString path) -> QCoro::Task<QImage> { co_return co_await OnDeviceArtEngine::loadPhoto(path, 512, base); };
  a.distance = [](const QImage& x, const QImage& y) { return OnDeviceArtEngine::visualFeatureDistance(x, y); };
  a.read = [base](QImage image, QString path) -> QCoro::Task<std::pair<QStringList, QStringList>> {
    static const TesseractTextRecognizer reader;
    const ServiceSceneObservations scenes(base);
    const OnDeviceArtEngine::LandmarkClues clues = co_await OnDeviceArtEngine::extractLandmarkClues(image, path, scenes, reader);
    co_return std::pair(clues.texts, clues.zhTags);
  };
  a.findSign = [base](QString sign, MapCoordinate near) -> QCoro::Task<std::optional<GPSGlobalPlaceResult>> {
    const std::vector<GPSGlobalPlaceResult> found =
        co_await GPSPlaceSearchEngine::search(GPSPlaceProviders::fromSettings(base), sign, near);
    co_return found.empty() ? std::nullopt : std::optional(found.front());
  };
  a.landmarks = [](MapCoordinate center, double radius) -> QCoro::Task<std::vector<OnlineDiscoveredLandmark>> {
    // Only the position decides the region: no place names leave the machine with it.
    const MapRegionTheme theme = MapRegionStyleResolver::infer(center, QString(), std::nullopt);
    co_return co_await OnlineLandmarkEnricher::fetchRegionalLandmarks(center, radius, theme, 4);
  };
  return a;
}

QCoro::Task<> MapGPSAssistStore::triggerAIAnalysisForActivePhoto() {
  // Raised before the early return, so losing the selection also supersedes a run that is still
  // waiting.
  const quint64 generation = ++aiGeneration_;
  const MissingGPSCluster* selected = selectedCluster();
  const MissingGPSPhotoItem* photo = focusedPhoto();
  if (!selected || !photo) {
    aiAnalysis_.reset();
    isAnalyzingAI_ = false;
    emit aiAnalysisChanged();
    co_return;
  }
  QPointer<MapGPSAssistStore> self(this);
  // Copies, because both pointers lead into the store's cluster list, which can be rebuilt during
  // the waits below.
  const MissingGPSCluster cluster = *selected;
  const MissingGPSPhotoItem item = *photo;
  const std::optional<MapCoordinate> base = basePosition(cluster);
  const double ratio = computeTimeRatioForFocusedPhoto().value_or(0.5);
  // Held in the coroutine's frame: the lambdas' own coroutines read their captures after
  // suspending, so the closures must outlive each call.
  const ClueAnalysers a = analysers();
  isAnalyzingAI_ = true;
  emit aiAnalysisChanged();
  const auto ended = [&] {
    // Only the current analysis clears the flag: a superseded one ends quietly.
    if (self && generation == aiGeneration_) {
      isAnalyzingAI_ = false;
      emit aiAnalysisChanged();
    }
  };

  GPSClueEvidence evidence;
  if (cluster.prevAnchor && cluster.nextAnchor) {
    // Direction matters: anchors A and B give "A->B", not "B->A". Only a route already cached is
    // used; none is requested here.
    const QString key = cluster.prevAnchor->id() + QStringLiteral("->") + cluster.nextAnchor->id();
    if (const auto cached = routeCache_.find(key); cached != routeCache_.end()) evidence.roadRoute = cached->second;
  }
  const QImage image = co_await a.load(item.filePath);
  // The pointer is tested first, as reading the generation of a deleted store would be invalid.
  if (!self || generation != aiGeneration_) co_return ended();
  // An unreadable photo skips likeness and texts, but the twin and place searches still run.
  if (!image.isNull()) {
    // Each anchor is paired with the evidence field it fills; a missing anchor, empty path or
    // failed load leaves that distance unset.
    for (const auto& [anchor, distance] : {std::pair(cluster.prevAnchor, &evidence.prevDistance),
                                           std::pair(cluster.nextAnchor, &evidence.nextDistance)}) {
      if (!anchor || anchor->filePath.isEmpty()) continue;
      const QImage other = co_await a.load(anchor->filePath);
      if (!self || generation != aiGeneration_) co_return ended();
      if (!other.isNull()) *distance = a.distance(image, other);
    }
    const std::pair<QStringList, QStringList> read = co_await a.read(image, item.filePath);
    if (!self || generation != aiGeneration_) co_return ended();
    evidence.texts = read.first;
    evidence.zhTags = read.second;
  }
  // A located photo of the system photo library from the same moment (local clusters only).
  const std::optional<QDateTime> taken = item.parsedDate();
  if (taken && cluster.source == Source::local) {
    const std::optional<MapGPSSystemLibrarySource::Twin> twin =
        co_await MapGPSSystemLibrarySource::findNearbyLocatedPhoto(systemLibrary(), *taken);
    if (!self || generation != aiGeneration_) co_return ended();
    if (twin) {
      const MapPlaceClient places(baseUrl_);
      const std::optional<QString> name = co_await places.reverse(twin->coordinate.latitude, twin->coordinate.longitude);
      if (!self || generation != aiGeneration_) co_return ended();
      // A failed name look-up still keeps the twin, with an empty name.
      evidence.twin = GPSClueEvidence::Twin{twin->coordinate, twin->gapMinutes, twin->assetID, name.value_or(QString())};
    }
  }
  if (const auto working = MapGPSClueRules::workingPosition(evidence, ratio, base)) {
    // At most two signs are searched, one after another; a sign without a result is recorded too.
    for (const QString& sign : MapGPSClueRules::filterLandmarkOCRStrings(evidence.texts).mid(0, 2)) {
      std::optional<GPSGlobalPlaceResult> place = co_await a.findSign(sign, *working);
      if (!self || generation != aiGeneration_) co_return ended();
      evidence.signPlaces.emplace_back(sign, std::move(place));
    }
    // Landmarks of the region only fill a short list.
    const size_t before = MapGPSClueRules::compose(cluster, item, ratio, base, evidence).analysis.candidates.size();
    if (a.landmarks && before < size_t(MapGPSClueRules::kLandmarkRoom)) {
      std::vector<OnlineDiscoveredLandmark> found =
          co_await a.landmarks(*working, MapGPSClueRules::landmarkRadiusMeters(cluster));
      if (!self || generation != aiGeneration_) co_return ended();
      evidence.landmarks = std::move(found);
    }
  }
  // The focus moved on: this photo's clues are no longer wanted.
  if (const MissingGPSPhotoItem* now = focusedPhoto(); !now || now->id() != item.id()) co_return ended();
  const MapGPSClueRules::Outcome outcome = MapGPSClueRules::compose(cluster, item, ratio, base, evidence);
  aiAnalysis_ = outcome.analysis;
  // Read after all the waits, so a pick made meanwhile wins.
  if (!userManuallyPicked_ && outcome.automatic) {
    setPicked(outcome.automatic);
    if (outcome.automaticName.isEmpty()) {
      // Not awaited: the candidates are published without waiting for the name.
      reverseGeocode(*outcome.automatic, false);
    } else {
      setPickedPlaceName(outcome.automaticName);
    }
  }
  emit aiAnalysisChanged();
  ended();
}

void MapGPSAssistStore::applyLandmarkCandidate(const GPSLandmarkCandidate& candidate) {
  // The generation is untouched, so a running analysis still publishes its candidates but, seeing
  // this flag, leaves the position alone.
  userManuallyPicked_ = true;
  setPicked(candidate.coordinate());
  setPickedPlaceName(candidate.title);
  clearSearchResults();
}
