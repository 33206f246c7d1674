#pragma once

#include "mapcanvas/TileProvider.h"

#include <QSet>
#include <QThreadPool>

#include <memory>
#include <mutex>

namespace mapcanvas {

class WorldData;

// Base-map tiles drawn on worker threads from the offline world (WorldData), a few milliseconds
// each; needs no network. Cancelled requests that have not started are skipped and not answered.
class OfflineWorldProvider : public TileProvider {
  Q_OBJECT
 public:
  // The shared world data, or the given one (tests).
  explicit OfflineWorldProvider(std::shared_ptr<const WorldData> world = nullptr, QObject* parent = nullptr);
  ~OfflineWorldProvider() override;

  void request(const TileKey& key) override;
  void cancel(const TileKey& key) override;
  int maxConcurrentRequests() const override;
  // The coasts, rivers and borders are of about 1:3,000,000: deeper than this their tiles have
  // nothing to add, so deeper views enlarge these, and the map says what it lacks there.
  int maximumZoom() const override { return kDetailZoom; }
  QString detailNote() const override;
  bool showsPlaceLabels() const override { return true; }

  static constexpr int kDetailZoom = 11;

 private:
  std::shared_ptr<const WorldData> world_;
  QThreadPool pool_;
  std::mutex mutex_;
  QSet<TileKey> cancelled_;
};

}  // namespace mapcanvas
