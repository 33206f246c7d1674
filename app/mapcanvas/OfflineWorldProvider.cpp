#include "OfflineWorldProvider.h"

#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/WorldData.h"
#include "mapcanvas/WorldTileRenderer.h"

#include "core/WorkerPool.h"

#include <algorithm>

namespace mapcanvas {

OfflineWorldProvider::OfflineWorldProvider(std::shared_ptr<const WorldData> world, QObject* parent)
    : TileProvider(parent), world_(std::move(world)) {
  pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  // The shared tile cache keeps a provider past the application's end: its tiles must not be
  // drawn while the fonts and the painting engine's globals go.
  WorkerPool::enrol(pool_);
  // On a pool the application's end drains before the fonts the labels measure are gone.
  static QThreadPool& labelWork = WorkerPool::make(1);
  if (!world_) labelWork.start([] { PlaceLabels::prepareShared(); });
}

OfflineWorldProvider::~OfflineWorldProvider() {
  WorkerPool::withdraw(pool_);
  // Answers are posted to this object; none may be on its way once it is gone.
  pool_.clear();
  pool_.waitForDone();
}

QString OfflineWorldProvider::detailNote() const {
  return QStringLiteral("离线底图在这个比例下没有街道 · 可在「设置 › 联网服务」开启在线地图瓦片");
}

int OfflineWorldProvider::maxConcurrentRequests() const { return pool_.maxThreadCount() * 2; }

void OfflineWorldProvider::cancel(const TileKey& key) {
  std::lock_guard lock(mutex_);
  cancelled_.insert(key);
}

void OfflineWorldProvider::request(const TileKey& key) {
  {
    std::lock_guard lock(mutex_);
    cancelled_.remove(key);
  }
  pool_.start([this, key] {
    {
      std::lock_guard lock(mutex_);
      if (cancelled_.remove(key)) return;
    }
    // The first tiles wait for the names too, so a map never shows its first view without them.
    if (!world_) PlaceLabels::prepareShared();
    const std::shared_ptr<const WorldData> world = world_ ? world_ : WorldData::shared();
    QImage image = WorldTileRenderer::render(world.get(), key);
    {
      std::lock_guard lock(mutex_);
      cancelled_.remove(key);  // called off while drawing: answered all the same
    }
    QMetaObject::invokeMethod(
        this, [this, key, image = std::move(image)] { emit tileReady(key, image); }, Qt::QueuedConnection);
  });
}

}  // namespace mapcanvas
