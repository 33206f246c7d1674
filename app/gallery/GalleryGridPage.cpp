#include "GalleryGridPage.h"

#include "GalleryGridLayout.h"
#include "GalleryCollectionView.h"
#include "NativeGalleryStore.h"
#include "NativeGalleryView.h"
#include "NativeTabsRoleFilterControl.h"

#include "design/DS.h"
#include "shell/WorkspaceRegistry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

GalleryGridPage::GalleryGridPage(NativeGalleryStore& store, QWidget* parent)
    : QWidget(parent),
      modeSwitch_(new NativeTabsRoleFilterControl(store.filterMode(), this)),
      grid_(new NativeGalleryView(store, ThumbnailLoader::shared(), Clock::system(), this)) {
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(int(GalleryGridLayout::kInsetSide), 12, int(GalleryGridLayout::kInsetSide), 0);
  bar->addWidget(modeSwitch_);
  bar->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  layout->addWidget(grid_, 1);

  connect(modeSwitch_, &NativeGlassFilterControl::selectionChanged, &store, &NativeGalleryStore::setFilterMode);
  connect(&store, &NativeGalleryStore::filterModeChanged, modeSwitch_,
          [this, &store] { modeSwitch_->setSelection(store.filterMode()); });
}

void GalleryGridPage::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), DS::Color::canvas.current());
}

// The grid is the page's keyboard target; the mode switch takes no focus.
void GalleryGridPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  grid_->collectionView().setFocus(Qt::OtherFocusReason);
}

void GalleryGridPage::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(NativeTab::gallery,
                             {.build = [](WorkspaceContext& c) -> QWidget* { return new GalleryGridPage(c.gallery); },
                              .load = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); },
                              .ready = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); }});
}
