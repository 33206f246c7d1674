#pragma once

#include "core/Clock.h"
#include "core/NativeTab.h"
#include "core/WorkspaceRegistry.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>

#include <qcoro/qcorotask.h>

class GalleryLiveRefresh;
class NativeEngine;
class NativeGalleryStore;
class VolumeEvents;

// The main window's answers to what happens outside the workspace in front: a requested tab,
// a requested library refresh, a volume mounted or unmounted, a changed index and a reset of
// the tour progress. Workspaces take part through their registered hooks, so a new workspace
// never needs this table edited. The window's gallery is refreshed behind its visible list, so
// it keeps the user's place, and during a scan at a pace. Volumes that come or go while the service starts are held
// and reported, in order, once it is ready.
class NativeRootHandlers : public QObject {
  Q_OBJECT
 public:
  struct Host {
    NativeEngine& engine;
    NativeGalleryStore& gallery;
    WorkspaceRegistry& registry;
    WorkspaceContext& context;
    Clock& clock;
    std::function<NativeTab()> selectedTab;
    std::function<void(NativeTab)> selectTab;
    std::function<void()> tourProgressReset;
    // Tells the file watcher (and through it the service) of a volume.
    std::function<void(const WorkspaceRegistry::VolumeChange&)> reportVolume;
  };
  // After a mount, the scene classification of new photos starts this much later.
  static constexpr Clock::Duration kSceneRefreshDelay{1500};

  NativeRootHandlers(Host host, VolumeEvents* volumes, QObject* parent = nullptr);

  // Observes the notifications and the volumes.
  void tabRequested(const QVariantMap& userInfo);
  void refreshGallery();
  void volumeChanged(const WorkspaceRegistry::VolumeChange& change);
  void indexChanged(const QVariantMap& userInfo);
  // The service became ready: the volumes held meanwhile are reported now.
  void engineBecameReady();

  // Whether the gallery missed an index change while another tab was in front; it reloads
  // when a tab that shows it comes to the front.
  bool galleryIsStale() const { return galleryStale_; }
  void galleryReloaded() { galleryStale_ = false; }
  const QList<WorkspaceRegistry::VolumeChange>& pendingVolumes() const { return pendingVolumes_; }
  // The pace of the gallery's refreshes after index changes.
  GalleryLiveRefresh& galleryRefresh() const { return *galleryRefresh_; }

  // The "changed_domains" of an index change: the strings of a list of strings only.
  static QSet<QString> changedDomains(const QVariantMap& userInfo);

 private:
  void holdVolume(const WorkspaceRegistry::VolumeChange& change);
  QCoro::Task<> refreshAfterVolume(bool mounted);
  template <class Call>
  void forEachWorkspace(Call&& call);

  Host host_;
  GalleryLiveRefresh* galleryRefresh_;
  QList<WorkspaceRegistry::VolumeChange> pendingVolumes_;
  bool galleryStale_ = false;
};
