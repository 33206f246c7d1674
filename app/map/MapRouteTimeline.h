#pragma once

#include "MapDay.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class MapDayChip;
class MapDrawnButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class ThumbnailLoader;

// The day strip under the map, on the bar material: "AI 行程时间轴" with the number of days,
// "世界全图" back to the whole world, the orange "回览" playback button, and one chip per shooting
// day; while there are no days, a line that says why behind an orange symbol. Keeps no state of
// its own beyond what it was last given.
class MapRouteTimeline : public QWidget {
  Q_OBJECT
 public:
  explicit MapRouteTimeline(QWidget* parent = nullptr, ThumbnailLoader* loader = nullptr);

  // Chips are made again only when the days' ids change.
  void setDays(const std::vector<MapDay>& days);
  void setSelectedDayID(const std::optional<QString>& id);
  void setLoading(bool loading);
  void setPlaying(bool playing);
  // Playback is offered once it exists; until then the button says why it is off.
  void setPlaybackAvailable(bool available, const QString& reason = {});
  void setPlaceNames(const QHash<QString, QString>& names);

  // For tests.
  QString countText() const;
  QString statusText() const;
  QString statusSymbol() const { return statusSymbol_; }
  QString playText() const;
  QString playSymbol() const;
  bool playEnabled() const;
  // The symbol drawn before the status line, empty while the line is away.
  bool showsStatusSymbol() const;
  const std::vector<MapDayChip*>& chips() const { return chips_; }

 signals:
  void selectAll();
  void selectDay(const QString& dayID);
  void play();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  ThumbnailLoader* loader_;
  QLabel* count_;
  MapDrawnButton* world_;
  MapDrawnButton* play_;
  QWidget* statusRow_;
  QLabel* statusIcon_;
  QLabel* status_;
  QScrollArea* strip_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  std::vector<MapDayChip*> chips_;
  QStringList ids_;
  std::optional<QString> selected_;
  bool loading_ = false;
  bool playing_ = false;
  bool playbackAvailable_ = false;
  QString playbackReason_;
  QString statusSymbol_;
};
