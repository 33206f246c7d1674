#include "NativeGalleryPage.h"

#include "GalleryFeedbackBanner.h"
#include "NativeGalleryFilterBar.h"
#include "NativeGalleryFooter.h"
#include "NativeGalleryScanBar.h"
#include "NativeGalleryScreen.h"
#include "NativeGalleryStore.h"
#include "NativeGalleryView.h"
#include "NativePermissionBanner.h"
#include "SnapshotStatusBanner.h"

#include "core/NativeEngine.h"
#include "design/DS.h"
#include "shell/WorkspaceRegistry.h"

#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

bool NativeGalleryPage::showsPermission(bool engineReady, std::optional<bool> fdaGranted) {
  return engineReady && fdaGranted != true;
}

NativeGalleryPage::NativeGalleryPage(NativeEngine& engine, NativeGalleryStore& store, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      store_(store),
      snapshot_(new SnapshotStatusBanner),
      permission_(new NativePermissionBanner),
      scanBar_(new NativeGalleryScanBar(engine, store)),
      filterBar_(new NativeGalleryFilterBar(store)),
      screen_(new NativeGalleryScreen(store)),
      footer_(new NativeGalleryFooter(store, {.previewSelection = {},
                                              .revealSelection = [&store] { store.reveal(store.selectedStacks()); },
                                              .editTime = {}})),
      feedback_(new GalleryFeedbackBanner(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* w : std::initializer_list<QWidget*>{snapshot_, permission_, scanBar_, filterBar_}) layout->addWidget(w);
  layout->addWidget(screen_, 1);
  layout->addWidget(footer_);
  filterBar_->setObjectName(QStringLiteral("gallery.filters"));
  screen_->setObjectName(QStringLiteral("gallery.grid"));
  feedback_->hide();

  connect(&screen_->grid(), &NativeGalleryView::revealRequested, &store_, &NativeGalleryStore::reveal);
  connect(snapshot_, &SnapshotStatusBanner::retryRequested, this, &NativeGalleryPage::retryFromSnapshot);
  connect(permission_, &NativePermissionBanner::openSettingsRequested, &engine_, &NativeEngine::openFDASettings);
  connect(permission_, &NativePermissionBanner::retryRequested, this, [this] { engine_.refreshFDA(); });
  for (auto signal : {&NativeEngine::phaseChanged, &NativeEngine::fdaGrantedChanged, &NativeEngine::fdaHintChanged}) {
    connect(&engine_, signal, this, &NativeGalleryPage::refreshBanners);
  }
  connect(&store_, &NativeGalleryStore::isShowingSnapshotChanged, this, &NativeGalleryPage::refreshBanners);
  connect(&store_, &NativeGalleryStore::errorMessageChanged, this, &NativeGalleryPage::refreshBanners);
  connect(&store_, &NativeGalleryStore::feedbackChanged, this, &NativeGalleryPage::refreshFeedback);
  connect(&store_, &NativeGalleryStore::isConfirmingTrashChanged, this, [this] {
    // After the click that armed it has finished.
    QTimer::singleShot(0, this, &NativeGalleryPage::confirmTrashIfAsked);
  });
  refreshBanners();
  refreshFeedback();
}

void NativeGalleryPage::retryFromSnapshot() {
  if (engine_.phase().isFailed()) {
    engine_.retry();
  } else {
    store_.retryFromSnapshot();
  }
}

void NativeGalleryPage::refreshBanners() {
  const bool failed = store_.errorMessage().has_value() || engine_.phase().isFailed();
  snapshot_->setVisible(store_.isShowingSnapshot());
  snapshot_->setMessage(SnapshotStatusBanner::message(failed, engine_.phase().isReady()), failed);
  permission_->setVisible(showsPermission(engine_.phase().isReady(), engine_.fdaGranted()));
  permission_->setHint(engine_.fdaHint());
}

void NativeGalleryPage::refreshFeedback() {
  if (const auto& feedback = store_.feedback()) {
    feedback_->setFeedback(*feedback);
    feedback_->show();
    feedback_->raise();
    placeFeedback();
  } else {
    feedback_->hide();
  }
}

void NativeGalleryPage::placeFeedback() {
  // Centred over the bottom of the grid, just above the footer.
  const QSize size = feedback_->sizeHint();
  const int bottom = footer_->geometry().top() - 4;
  feedback_->setGeometry(QRect(QPoint((width() - size.width()) / 2, bottom - size.height()), size));
}

void NativeGalleryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFeedback();
}

void NativeGalleryPage::confirmTrashIfAsked() {
  if (!store_.isConfirmingTrash() || askingTrash_) return;
  askingTrash_ = true;
  auto* box = new QMessageBox(QMessageBox::Warning, store_.trashConfirmationTitle(), store_.trashConfirmationTitle(),
                              QMessageBox::NoButton, this);
  box->setInformativeText(store_.trashConfirmationMessage());
  QPushButton* move = box->addButton(QStringLiteral("移到废纸篓"), QMessageBox::DestructiveRole);
  box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  box->setDefaultButton(move);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, box, move] {
    askingTrash_ = false;
    if (box->clickedButton() == static_cast<QAbstractButton*>(move)) {
      store_.confirmTrash();
    } else {
      store_.cancelTrash();
    }
  });
  box->open();
}

void NativeGalleryPage::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(NativeTab::gallery,
                             {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeGalleryPage(c.engine, c.gallery); },
                              .load = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); },
                              .ready = [](WorkspaceContext& c) { c.gallery.loadInitialIfNeeded(); }});
}
