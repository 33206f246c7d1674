#pragma once

#include <QWidget>

class NativeGalleryStore;
class NativeGalleryView;
class NativeTabsRoleFilterControl;
class WorkspaceRegistry;

// The gallery workspace's page: the browse-mode switch above the photo grid, over the
// window's gallery store.
class GalleryGridPage : public QWidget {
  Q_OBJECT
 public:
  explicit GalleryGridPage(NativeGalleryStore& store, QWidget* parent = nullptr);

  // Makes this page the gallery tab's workspace; its first load starts when the tab is shown
  // or the core service becomes ready.
  static void registerWorkspace(WorkspaceRegistry& registry);

  NativeGalleryView& grid() const { return *grid_; }
  NativeTabsRoleFilterControl& modeSwitch() const { return *modeSwitch_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  NativeTabsRoleFilterControl* modeSwitch_;
  NativeGalleryView* grid_;
};
