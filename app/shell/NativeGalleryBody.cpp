#include "NativeGalleryBody.h"

#include "NativeWorkspaceDeck.h"

#include "core/NativeEngine.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NativePermissionBanner.h"
#include "gallery/SnapshotStatusBanner.h"

#include <QVBoxLayout>

bool NativeGalleryBody::showsPermission(NativeTab tab, bool engineReady, std::optional<bool> foldersReadable) {
  // Also while the status is not known yet: the strip then says what to check.
  return tab == NativeTab::gallery && engineReady && foldersReadable != true;
}

NativeGalleryBody::NativeGalleryBody(NativeEngine& engine, NativeGalleryStore& gallery, NativeTab selectedTab,
                                     QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      gallery_(gallery),
      selectedTab_(selectedTab),
      snapshot_(new SnapshotStatusBanner),
      permission_(new NativePermissionBanner),
      deck_(new NativeWorkspaceDeck) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(snapshot_);
  layout->addWidget(permission_);
  layout->addWidget(deck_, 1);

  connect(snapshot_, &SnapshotStatusBanner::retryRequested, this, &NativeGalleryBody::retryFromSnapshot);
  connect(permission_, &NativePermissionBanner::revealRequested, &engine_, &NativeEngine::revealUnreadableFolders);
  // Each press starts its own check; the strip leaves once the service confirms access.
  connect(permission_, &NativePermissionBanner::retryRequested, this, [this] { engine_.refreshFDA(); });
  for (auto signal : {&NativeEngine::phaseChanged, &NativeEngine::fdaGrantedChanged, &NativeEngine::fdaHintChanged}) {
    connect(&engine_, signal, this, &NativeGalleryBody::refresh);
  }
  connect(&gallery_, &NativeGalleryStore::isShowingSnapshotChanged, this, &NativeGalleryBody::refresh);
  connect(&gallery_, &NativeGalleryStore::errorMessageChanged, this, &NativeGalleryBody::refresh);
  refresh();
}

void NativeGalleryBody::setSelectedTab(NativeTab tab) {
  if (tab == selectedTab_) return;
  selectedTab_ = tab;
  refresh();
}

void NativeGalleryBody::retryFromSnapshot() {
  if (engine_.phase().isFailed()) {
    engine_.retry();
  } else {
    gallery_.retryFromSnapshot();
  }
}

void NativeGalleryBody::refresh() {
  const bool failed = gallery_.errorMessage().has_value() || engine_.phase().isFailed();
  snapshot_->setMessage(SnapshotStatusBanner::message(failed, engine_.phase().isReady()), failed);
  snapshot_->setVisible(gallery_.isShowingSnapshot());
  permission_->setHint(engine_.fdaHint());
  permission_->setStatusKnown(engine_.fdaGranted().has_value());
  permission_->setCanReveal(!engine_.unreadableFolders().isEmpty());
  permission_->setVisible(showsPermission(selectedTab_, engine_.phase().isReady(), engine_.fdaGranted()));
}
