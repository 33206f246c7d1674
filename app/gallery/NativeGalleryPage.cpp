/*
 * Puts the scan bar, filter bar, grid and footer into one column and joins them, so that a request
 * raised in one part is carried out by another or by the window's presenter. All parts work on the
 * same store, which the page only references. Without a presenter the page still shows and reveals
 * photos, but previews, quick look and time editing are not connected.
 */
#include "NativeGalleryPage.h"

#include "GalleryCollectionView.h"
#include "NativeGalleryFilterBar.h"
#include "NativeGalleryFooter.h"
#include "NativeGalleryScanBar.h"
#include "NativeGalleryScreen.h"
#include "NativeGalleryStore.h"
#include "NativeGalleryView.h"
#include "NativePhotoPreview.h"
#include "NativeQuickLookOverlay.h"

#include "core/NativeEngine.h"
#include "core/WorkspacePresenter.h"
#include "core/WorkspaceRegistry.h"
#include "gallery/GalleryPhotoSurfaces.h"

#include <QVBoxLayout>

namespace {

// The returned callbacks keep a reference to the store and the bare presenter pointer, so both
// must outlive the footer that holds them.
NativeGalleryFooter::Actions footerActions(NativeGalleryStore& store, WorkspacePresenter* presenter) {
  NativeGalleryFooter::Actions actions;
  actions.revealSelection = [&store] { store.reveal(store.selectedStacks()); };
  // Only reveal works without a presenter. The footer takes the missing editTime as unavailable
  // and disables its button.
  if (!presenter) return actions;
  actions.previewSelection = [&store, presenter] {
    // A preview shows one photo, so only the first selected stack is opened. The false asks for
    // the normal preview and not the RAW one.
    const std::vector<GalleryStack> selected = store.selectedStacks();
    if (!selected.empty()) presenter->presentPreview(selected.front(), false);
  };
  // Until a module fills the capture-time sheet, its button stays disabled.
  actions.canEditTime = [presenter] { return presenter->canPresentSheet(Sheets::timeEdit); };
  actions.editTime = [&store, presenter] {
    // One or two files per stack (its RAW twin after it); the sheet counts stacks.
    const std::vector<GalleryStack> selected = store.selectedStacks();
    // Two stacks, one of them with a RAW file, give three paths and a groupCount of 2.
    const QStringList paths = NativeGalleryFooter::handoffPaths(selected);
    if (paths.isEmpty()) return;
    presenter->presentSheet(Sheets::timeEdit, {{QStringLiteral("paths"), paths},
                                               {QStringLiteral("groupCount"), int(selected.size())}});
  };
  return actions;
}

}  // namespace

// The four parts are created without a parent and get the page as theirs when the layout takes
// them in.
NativeGalleryPage::NativeGalleryPage(NativeEngine& engine, NativeGalleryStore& store, WorkspacePresenter* presenter,
                                     QWidget* parent)
    : QWidget(parent),
      scanBar_(new NativeGalleryScanBar(engine, store)),
      filterBar_(new NativeGalleryFilterBar(store)),
      screen_(new NativeGalleryScreen(store)),
      footer_(new NativeGalleryFooter(store, footerActions(store, presenter))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scanBar_);
  layout->addWidget(filterBar_);
  // The only part with a stretch factor: the grid takes up the spare height, and gives it back as
  // the footer grows for batch selection.
  layout->addWidget(screen_, 1);
  layout->addWidget(footer_);
  filterBar_->setObjectName(QStringLiteral("gallery.filters"));
  screen_->setObjectName(QStringLiteral("gallery.grid"));
  // The keyboard comes to the grid when the page comes on screen.
  setFocusProxy(&screen_->grid().collectionView());
  // A scan requested from the grid area takes the same route as the scan bar's folder button.
  connect(screen_, &NativeGalleryScreen::scanRequested, scanBar_, &NativeGalleryScanBar::chooseFolder);
  connect(&screen_->grid(), &NativeGalleryView::revealRequested, &store, &NativeGalleryStore::reveal);
  if (presenter) {
    NativeGalleryView* grid = &screen_->grid();
    connect(grid, &NativeGalleryView::previewRequested, this,
            [presenter](const GalleryStack& stack) { presenter->presentPreview(stack, false); });
    connect(grid, &NativeGalleryView::rawPreviewRequested, this,
            [presenter](const GalleryStack& stack) { presenter->presentPreview(stack, true); });
    connect(grid, &NativeGalleryView::quickLookRequested, this,
            [presenter](const GalleryStack& stack) { presenter->presentQuickLook(stack); });
  }
}

// The photo surfaces are installed right away, while the page itself is built only when the
// registry calls build. Both load and ready ask for the first load, and the store's method decides
// whether one is still needed.
void NativeGalleryPage::registerWorkspace(WorkspaceRegistry& registry) {
  NativeQuickLookOverlay::install(GalleryPhotoSurfaces::shared());
  NativePhotoPreview::registerSurface(GalleryPhotoSurfaces::shared());
  registry.registerWorkspace(NativeTab::gallery,
                             {.build = [](WorkspaceContext& c) -> QWidget* {
                                return new NativeGalleryPage(c.engine, c.gallery, &c.presenter);
                              },
                              .load = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); },
                              .ready = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); }});
}
