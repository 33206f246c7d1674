#pragma once

#include "MapDay.h"
#include "MapPathFacts.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class MapAIDayCuratorSection;
class MapAIOverviewCard;
class MapRoutePhotoGrid;
class QLabel;
class QVBoxLayout;

// The route inspector beside the map. With a day selected: its date and place, the back and play
// buttons, the metrics 地点 / 停留 / 移动, the day curator, the stops with the gaps between them
// ("隔了 …") and a grid of all the day's photos. Without one: "按拍摄日整理" with the overview card and
// a card per day. It keeps no state of its own beyond what it shows; every action goes to a
// callback. The curator and overview cards are the page's, placed here; their content stays the
// page's to feed.
class MapRouteInspector : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::vector<MapDay> days;
    QUuid daysRevision;  // a new one rebuilds the day cards
    std::optional<MapDay> selectedDay;
    std::optional<MapPhotoPoint> selectedPhoto;
    QHash<QString, QString> dayPlaceNames;
    std::optional<QString> placeName;
    std::vector<std::optional<QString>> tripStopPlaces;
    std::vector<QStringList> tripStopTags;
  };

  // overview, curator: the page's cards, adopted; made here when not given.
  MapRouteInspector(MapAIOverviewCard* overview = nullptr, MapAIDayCuratorSection* curator = nullptr,
                    QWidget* parent = nullptr);
  ~MapRouteInspector() override;

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return inputs_; }

  std::function<void(const MapDay&)> onSelectDay;
  std::function<void()> onSelectAll;
  std::function<void(const MapPhotoPoint&)> onSelectPhoto;
  std::function<void()> onPlay;

  // The rules of the selected day's texts.
  static std::optional<QString> dayPlace(const std::vector<std::optional<QString>>& stopPlaces,
                                         const std::optional<QString>& placeName);
  static std::optional<QString> headerPlace(const MapPathFacts& facts, const std::optional<QString>& dayPlace);
  // Seconds between two stops (0 when negative or unknown).
  static double gap(const MapDayStop& previous, const MapDayStop& stop);
  static bool showsGap(const MapDayStop& previous, const MapDayStop& stop) { return gap(previous, stop) >= 1200; }
  // "12 张 · 3 段 · 09:00–17:40", numbers without grouping.
  static QString daySummary(const MapDay& day);

  // For tests: what is shown.
  bool showsDay() const;
  QString headerPlaceText() const;  // empty when the line is hidden
  QStringList metricTexts() const;  // value and label, in order
  QStringList stopRowTitles() const;
  QStringList stopRowTagLines() const;  // "" for a row without tags
  QStringList gapTexts() const;
  int hairlineCount() const;
  QString stopsCountText() const;
  QString photosCountText() const;
  QStringList dayCardTitles() const;  // date and place of each card
  QStringList dayCardSummaries() const;
  bool showsEmptyNotice() const;
  bool overviewShown() const;
  MapRoutePhotoGrid& photoGrid() const { return *grid_; }

 private:
  void rebuildDay();
  void rebuildAllDays();
  QWidget* stopRow(const MapDayStop& stop, int index, const std::optional<QString>& place, const QStringList& tags);
  QWidget* gapRow(double seconds);
  QWidget* dayCard(const MapDay& day);

  Inputs inputs_;
  MapAIOverviewCard* overview_;
  MapAIDayCuratorSection* curator_;
  QWidget* dayContent_;
  QWidget* allDaysContent_;
  QWidget* dayTop_;    // header and metrics, above the curator
  QWidget* dayStops_;  // stops heading and card, below it
  QLabel* photosCount_;
  MapRoutePhotoGrid* grid_;
  QLabel* emptyNotice_;
  QWidget* dayCards_;
  QString cardsSignature_;
  QString daySignature_;
  QString shownSignature_;
};
