#pragma once

#include "core/NativeTab.h"

#include <QWidget>

#include <optional>

class NativeEngine;
class NativeGalleryStore;
class NativePermissionBanner;
class NativeWorkspaceDeck;
class SnapshotStatusBanner;

// The detail column while workspaces are reachable: the snapshot strip while the photo
// library shows its saved snapshot (above every workspace), the permission strip on the
// photo library tab while the service cannot read some of the library's folders, and the
// deck below them.
class NativeGalleryBody : public QWidget {
  Q_OBJECT
 public:
  NativeGalleryBody(NativeEngine& engine, NativeGalleryStore& gallery, NativeTab selectedTab, QWidget* parent = nullptr);

  void setSelectedTab(NativeTab tab);

  NativeWorkspaceDeck& deck() const { return *deck_; }
  SnapshotStatusBanner& snapshotBanner() const { return *snapshot_; }
  NativePermissionBanner& permissionBanner() const { return *permission_; }

  // Whether the permission strip applies: the photo library is in front, the service is
  // ready and said that some folder of the library cannot be read (a failed check proves
  // nothing either way).
  static bool showsPermission(NativeTab tab, bool engineReady, std::optional<bool> foldersReadable);

 private:
  void refresh();
  void retryFromSnapshot();

  NativeEngine& engine_;
  NativeGalleryStore& gallery_;
  NativeTab selectedTab_;
  SnapshotStatusBanner* snapshot_;
  NativePermissionBanner* permission_;
  NativeWorkspaceDeck* deck_;
};
