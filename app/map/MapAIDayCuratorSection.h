#pragma once

#include "MapAIDayAnalysis.h"
#include "MapAINarrativeStyle.h"
#include "MapDay.h"
#include "MapPathFacts.h"
#include "MapTripNarrative.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MapDrawnButton;
class QLabel;
class QVBoxLayout;

// The day curator of the route inspector: the narrative card (engine badge, copy, regenerate,
// style picker, route line, waypoint chips, title and body, loading row), the highlights card
// and the insights card. Shows what it is given; asking for narratives is its owner's job.
class MapAIDayCuratorSection : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    MapDay day;
    MapPathFacts memory;
    std::vector<std::optional<QString>> stopPlaces;
    std::vector<QStringList> stopTags;
    std::optional<MapPhotoPoint> selectedPhoto;
    std::optional<MapTripNarrative> narrative;
    bool isLoading = false;
    MapAINarrativeStyle style = MapAINarrativeStyle::Journal;
  };

  explicit MapAIDayCuratorSection(QWidget* parent = nullptr);

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return inputs_; }

  std::function<void()> onRegenerate;
  std::function<void(MapAINarrativeStyle)> onStyleChange;
  std::function<void(const MapPhotoPoint&)> onSelectPhoto;

  static QString shortEnginePill(const std::optional<QString>& engineLabel);
  static QString analysisSignature(const Inputs& inputs);
  // Key waypoints, the first of each short place.
  static std::vector<MapPathWaypoint> waypointList(const MapPathFacts& memory);
  // The stored narrative unless it is missing or rejected, else the template of the style.
  MapTripNarrative effectiveNarrative() const;
  const MapAIDayAnalysis& analysis() const { return analysis_; }

  // Copies title, a blank line and body; the button shows a green check for 1.8 s after.
  void copyNarrative();
  static constexpr int kCopiedFeedbackMs = 1800;
  void tapWaypoint(qint64 index);

  // For tests.
  bool copiedFeedback() const { return copied_; }
  QString copySymbol() const;
  QStringList legendTexts() const { return legend_; }
  bool regenerateEnabled() const;
  bool loadingRowVisible() const;
  bool highlightsVisible() const;
  QString badgeText() const;
  QString titleText() const;
  QString bodyText() const;
  QStringList chipTexts() const;
  // The style tint is travelling to a newly picked style.
  bool styleSpringRunning() const;

 private:
  void rebuild();
  void refreshCopyButton();
  QWidget* narrativeCard(const MapTripNarrative& narrative);
  QWidget* highlightsCard();
  QWidget* insightsCard();

  Inputs inputs_;
  MapAIDayAnalysis analysis_;
  QString analysedSignature_;
  bool copied_ = false;
  QVBoxLayout* stack_;
  QWidget* content_ = nullptr;
  QWidget* styles_;  // lives across rebuilds
  QLabel* badge_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* body_ = nullptr;
  QWidget* loadingRow_ = nullptr;
  MapDrawnButton* copy_ = nullptr;
  MapDrawnButton* regenerate_ = nullptr;
  QWidget* highlights_ = nullptr;
  QStringList chips_;
  QStringList legend_;
};
