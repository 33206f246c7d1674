#pragma once

#include <QWidget>

class NativeEngine;
class NativeGalleryFilterBar;
class NativeGalleryFooter;
class NativeGalleryScanBar;
class NativeGalleryScreen;
class NativeGalleryStore;
class WorkspacePresenter;
class WorkspaceRegistry;

// The photo library workspace: the scan bar, the filter bar, the grid with its state cards
// and the footer, stacked without gaps. The photos it opens (preview, RAW preview, quick
// look) and the capture-time editing of the selection go to the window's presenter.
class NativeGalleryPage : public QWidget {
  Q_OBJECT
 public:
  NativeGalleryPage(NativeEngine& engine, NativeGalleryStore& store, WorkspacePresenter* presenter = nullptr,
                    QWidget* parent = nullptr);

  // Makes this page the gallery tab's workspace.
  static void registerWorkspace(WorkspaceRegistry& registry);

  NativeGalleryScanBar& scanBar() const { return *scanBar_; }
  NativeGalleryFilterBar& filterBar() const { return *filterBar_; }
  NativeGalleryScreen& screen() const { return *screen_; }
  NativeGalleryFooter& footer() const { return *footer_; }

 private:
  NativeGalleryScanBar* scanBar_;
  NativeGalleryFilterBar* filterBar_;
  NativeGalleryScreen* screen_;
  NativeGalleryFooter* footer_;
};
