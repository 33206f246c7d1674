#pragma once

#include "MapDay.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// "足迹本地 AI 洞察": totals over all the map's days (distance, share of dawn and golden light, the
// camera used most) and one day recommended for revisiting, which a click selects.
class MapAIOverviewCard : public QWidget {
  Q_OBJECT
 public:
  struct Stats {
    double totalKm = 0;
    qint64 goldenCount = 0;
    qint64 totalPhotos = 0;
    std::optional<QString> topCamera;
    std::optional<MapDay> featuredDay;
  };

  explicit MapAIOverviewCard(QWidget* parent = nullptr);

  void setDays(const std::vector<MapDay>& days, const QHash<QString, QString>& dayPlaceNames);
  std::function<void(const MapDay&)> onSelectDay;

  // One pass over the days; the featured day scores distance, stops, its best shot and soft light.
  static Stats stats(const std::vector<MapDay>& days);
  // "累计足迹", "晨昏光影" and, with a camera, "主力机身", as value and label.
  static std::vector<std::pair<QString, QString>> tiles(const Stats& stats);
  const Stats& currentStats() const { return stats_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Stats stats_;
  class QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};
