#pragma once

#include "vision/MapCoordinate.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// How a wait for a region's map to be drawn ended.
struct MapTileReadinessOutcome {
  enum class Kind { failed, alreadyReady, rendered, loadedFallback, timedOut, cancelled };
  Kind kind = Kind::cancelled;
  QString message;  // of failed

  bool operator==(const MapTileReadinessOutcome&) const = default;
};

// Lets route playback wait, briefly, until the map has drawn the stop it arrived at, and never
// longer than 2.4 s: it hears the map's loading and rendering events, remembers the last 16 fully
// drawn views for 75 s so a return to a place drawn already does not wait, and says in its banner
// what is going on. A view covers a target when their centres lie within 1.2 m per metre of the
// higher altitude (0.35–180 km) and their altitudes within a factor of 3.6 (under 120 m counting
// as 120). Main thread.
class MapTileReadinessTracker : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isWaitingForTiles READ isWaitingForTiles NOTIFY changed)
  Q_PROPERTY(QString statusBanner READ statusBannerText NOTIFY changed)
 public:
  static inline const QString kWaitingBanner = QStringLiteral("正在等待目标区域地图渲染…");
  static inline const QString kSlowBanner = QStringLiteral("地图加载较慢，已继续回放");
  static inline const QString kFailedWaitBanner = QStringLiteral("离线或瓦片失败，已继续回放");
  static inline const QString kFailedBanner = QStringLiteral("瓦片暂不可用，已继续回放");

  explicit MapTileReadinessTracker(QObject* parent = nullptr);
  ~MapTileReadinessTracker() override;

  bool isWaitingForTiles() const { return !waiters_.empty(); }
  const std::optional<QString>& statusBanner() const { return statusBanner_; }
  QString statusBannerText() const { return statusBanner_.value_or(QString()); }

  // The map's events, with the camera's centre and altitude where they have them.
  void mapWillStartLoading();
  void mapDidFinishLoading(MapCoordinate center, double altitude);
  void mapDidFailLoading(const QString& error);
  void mapWillStartRendering() {}
  void mapDidFinishRendering(bool fullyRendered, MapCoordinate center, double altitude);

  // A view covering the target was fully drawn within maxAge seconds (stale records are dropped).
  bool isRecentlyReady(MapCoordinate center, double altitude, double maxAge = 75);
  // Waits (0.25–2.4 s) until a view covering the target is drawn, a covering load settles for
  // 0.22 s, loading fails or the time runs out; at once when the place was drawn lately.
  QCoro::Task<MapTileReadinessOutcome> waitForRegionReady(MapCoordinate center, double altitude, double timeout);
  void cancelAllWaiters();
  void reset();

  static bool covers(MapCoordinate viewCenter, double viewAltitude, MapCoordinate target, double targetAltitude);
  int recentRenderCount() const { return int(recent_.size()); }
  // Tests: seconds of the media clock.
  void setClockForTesting(std::function<double()> now) { now_ = std::move(now); }

 signals:
  void changed();

 private:
  struct Rendered {
    MapCoordinate center;
    double altitude;
    double timestamp;
  };
  struct Waiter {
    MapCoordinate target;
    double altitude;
    std::function<void(MapTileReadinessOutcome)> resume;
    std::unique_ptr<QTimer> timeout;
    std::unique_ptr<QTimer> fallback;
  };

  void resolveWaiter(const QUuid& id, MapTileReadinessOutcome outcome);
  void showTransientBanner(const QString& text);
  void setBanner(std::optional<QString> banner);

  std::deque<Rendered> recent_;
  QHash<QUuid, std::shared_ptr<Waiter>> waiters_;
  bool isMapLoading_ = false;
  std::optional<QString> statusBanner_;
  QTimer bannerClear_;
  std::function<double()> now_;
};
