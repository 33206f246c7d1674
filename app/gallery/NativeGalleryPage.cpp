#include "NativeGalleryPage.h"

#include "NativeGalleryFilterBar.h"
#include "NativeGalleryFooter.h"
#include "NativeGalleryScanBar.h"
#include "NativeGalleryScreen.h"
#include "NativeGalleryStore.h"
#include "NativeGalleryView.h"

#include "core/NativeEngine.h"
#include "core/WorkspaceRegistry.h"

#include <QVBoxLayout>

NativeGalleryPage::NativeGalleryPage(NativeEngine& engine, NativeGalleryStore& store, QWidget* parent)
    : QWidget(parent),
      scanBar_(new NativeGalleryScanBar(engine, store)),
      filterBar_(new NativeGalleryFilterBar(store)),
      screen_(new NativeGalleryScreen(store)),
      footer_(new NativeGalleryFooter(store, {.previewSelection = {},
                                              .revealSelection = [&store] { store.reveal(store.selectedStacks()); },
                                              .editTime = {}})) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(scanBar_);
  layout->addWidget(filterBar_);
  layout->addWidget(screen_, 1);
  layout->addWidget(footer_);
  filterBar_->setObjectName(QStringLiteral("gallery.filters"));
  screen_->setObjectName(QStringLiteral("gallery.grid"));
  connect(&screen_->grid(), &NativeGalleryView::revealRequested, &store, &NativeGalleryStore::reveal);
}

void NativeGalleryPage::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(NativeTab::gallery,
                             {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeGalleryPage(c.engine, c.gallery); },
                              .load = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); },
                              .ready = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); }});
}
