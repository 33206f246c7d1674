#pragma once

#include <QWidget>

#include <optional>

class GalleryFeedbackBanner;
class NativeEngine;
class NativeGalleryFilterBar;
class NativeGalleryFooter;
class NativeGalleryScanBar;
class NativeGalleryScreen;
class NativeGalleryStore;
class NativePermissionBanner;
class SnapshotStatusBanner;
class WorkspaceRegistry;

// The photo library workspace: the snapshot and permission strips while they apply, the
// scan bar, the filter bar, the grid with its state cards and the footer, stacked without
// gaps; the store's feedback floats over the grid and a Trash request asks first.
class NativeGalleryPage : public QWidget {
  Q_OBJECT
 public:
  NativeGalleryPage(NativeEngine& engine, NativeGalleryStore& store, QWidget* parent = nullptr);

  // Makes this page the gallery tab's workspace.
  static void registerWorkspace(WorkspaceRegistry& registry);

  SnapshotStatusBanner& snapshotBanner() const { return *snapshot_; }
  NativePermissionBanner& permissionBanner() const { return *permission_; }
  NativeGalleryScanBar& scanBar() const { return *scanBar_; }
  NativeGalleryFilterBar& filterBar() const { return *filterBar_; }
  NativeGalleryScreen& screen() const { return *screen_; }
  NativeGalleryFooter& footer() const { return *footer_; }
  GalleryFeedbackBanner& feedbackBanner() const { return *feedback_; }

  // Whether the permission strip applies: the service is ready and has not confirmed that
  // it may read everything.
  static bool showsPermission(bool engineReady, std::optional<bool> fdaGranted);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshBanners();
  void refreshFeedback();
  void placeFeedback();
  void confirmTrashIfAsked();
  void retryFromSnapshot();

  NativeEngine& engine_;
  NativeGalleryStore& store_;
  SnapshotStatusBanner* snapshot_;
  NativePermissionBanner* permission_;
  NativeGalleryScanBar* scanBar_;
  NativeGalleryFilterBar* filterBar_;
  NativeGalleryScreen* screen_;
  NativeGalleryFooter* footer_;
  GalleryFeedbackBanner* feedback_;
  bool askingTrash_ = false;
};
