#include "NativeRootHandlers.h"

#include "core/NativeEngine.h"
#include "core/NotificationHub.h"
#include "gallery/GalleryLiveRefresh.h"
#include "gallery/NativeGalleryStore.h"
#include "platform/VolumeEvents.h"

#include <QPointer>

NativeRootHandlers::NativeRootHandlers(Host host, VolumeEvents* volumes, QObject* parent)
    : QObject(parent), host_(std::move(host)), galleryRefresh_(new GalleryLiveRefresh(host_.gallery, host_.clock, this)) {
  NotificationHub& hub = NotificationHub::shared();
  hub.observe(Notifications::TabRequested, this, [this](const QVariantMap& info) { tabRequested(info); });
  hub.observe(Notifications::RefreshGallery, this, [this](const QVariantMap&) { refreshGallery(); });
  hub.observe(Notifications::IndexChanged, this, [this](const QVariantMap& info) { indexChanged(info); });
  hub.observe(Notifications::TabTourReset, this, [this](const QVariantMap&) {
    if (host_.tourProgressReset) host_.tourProgressReset();
  });
  if (volumes) {
    connect(volumes, &VolumeEvents::mounted, this, [this](const QString& name, const QString& path) {
      volumeChanged({true, name, path});
    });
    connect(volumes, &VolumeEvents::unmounted, this, [this](const QString& name, const QString& path) {
      volumeChanged({false, name, path});
    });
  }
}

template <class Call>
void NativeRootHandlers::forEachWorkspace(Call&& call) {
  const NativeTab front = host_.selectedTab();
  for (NativeTab tab : NativeTabs::allCases()) call(host_.registry.entry(tab), tab == front);
  for (const WorkspaceRegistry::Handlers& handlers : host_.registry.handlers()) call(handlers, false);
}

void NativeRootHandlers::tabRequested(const QVariantMap& userInfo) {
  const QVariant value = userInfo.value(Notifications::TabKey);
  if (value.typeId() != QMetaType::QString) return;
  if (const auto tab = NativeTabs::fromRawValue(value.toString())) host_.selectTab(*tab);
}

void NativeRootHandlers::refreshGallery() {
  galleryRefresh_->refreshNow();
  galleryStale_ = false;
  forEachWorkspace([this](const auto& hooks, bool) {
    if (hooks.libraryRefreshed) hooks.libraryRefreshed(host_.context);
  });
}

QSet<QString> NativeRootHandlers::changedDomains(const QVariantMap& userInfo) {
  const QVariant value = userInfo.value(Notifications::ChangedDomainsKey);
  if (value.typeId() == QMetaType::QStringList) {
    const QStringList list = value.toStringList();
    return QSet<QString>(list.begin(), list.end());
  }
  if (value.typeId() != QMetaType::QVariantList) return {};
  QSet<QString> domains;
  for (const QVariant& item : value.toList()) {
    // A list holding anything but strings is no list of domains.
    if (item.typeId() != QMetaType::QString) return {};
    domains.insert(item.toString());
  }
  return domains;
}

void NativeRootHandlers::indexChanged(const QVariantMap& userInfo) {
  if (!host_.engine.phase().isReady()) return;
  const bool scanRunning = userInfo.value(Notifications::ScanRunningKey).toBool();
  WorkspaceRegistry::IndexChange change{changedDomains(userInfo), false, scanRunning};
  [[maybe_unused]] auto stats = host_.engine.refreshStats();
  forEachWorkspace([&](const auto& hooks, bool inFront) {
    if (!hooks.indexChanged) return;
    change.inFront = inFront;
    hooks.indexChanged(host_.context, change);
  });
  // The window's own store: refreshed in front, else when it next comes to the front.
  if (host_.selectedTab() == NativeTab::gallery) {
    galleryRefresh_->indexChanged(scanRunning);
    galleryStale_ = false;
  } else {
    galleryStale_ = true;
  }
}

void NativeRootHandlers::volumeChanged(const WorkspaceRegistry::VolumeChange& change) {
  if (!host_.engine.phase().isReady()) {
    holdVolume(change);
    return;
  }
  if (host_.reportVolume) host_.reportVolume(change);
  forEachWorkspace([&](const auto& hooks, bool) {
    if (hooks.volumeChanged) hooks.volumeChanged(host_.context, change);
  });
  [[maybe_unused]] auto task = refreshAfterVolume(change.mounted);
}

void NativeRootHandlers::holdVolume(const WorkspaceRegistry::VolumeChange& change) {
  for (qsizetype i = 0; i < pendingVolumes_.size(); ++i) {
    if (pendingVolumes_[i].mountPath != change.mountPath) continue;
    // Came and went while the service started: nobody needs to hear of it.
    if (pendingVolumes_[i].mounted && !change.mounted) {
      pendingVolumes_.removeAt(i);
    } else {
      pendingVolumes_[i] = change;
    }
    return;
  }
  pendingVolumes_.append(change);
}

void NativeRootHandlers::engineBecameReady() {
  const QList<WorkspaceRegistry::VolumeChange> held = std::exchange(pendingVolumes_, {});
  for (const WorkspaceRegistry::VolumeChange& change : held) volumeChanged(change);
}

QCoro::Task<> NativeRootHandlers::refreshAfterVolume(bool mounted) {
  QPointer<NativeRootHandlers> self(this);
  NativeGalleryStore* gallery = &host_.gallery;
  co_await host_.engine.refreshStats();
  if (!self) co_return;
  galleryRefresh_->refreshNow();
  galleryStale_ = false;
  if (!mounted) co_return;
  co_await host_.clock.sleep(kSceneRefreshDelay);
  if (!self) co_return;
  if (gallery->unclassifiedCount() > 0 && !gallery->isAISceneRunning()) gallery->startAISceneRefresh();
}
