/*
 * Builds the duplicates page and keeps it in step with two stores: one for exact groups, one for
 * folder merges. Signals from either store end in scheduleSync(), and sync() then redraws header,
 * banners, content and toast from the stores' present state, leaving the table to syncTable().
 * User actions run the other way, from a button or table callback through a guard into a store
 * call. Moves to the Trash started here pass confirmTrash() and carry the filter revision they
 * were made under, so a request from an older filter is dropped. Hand-offs from other modules load
 * at once when the page is idle, and otherwise wait for an answer.
 */
#include "NativeDuplicatesView.h"

#include "DuplicatesSpinner.h"
#include "DuplicatesStateCard.h"
#include "DuplicatesStorageBar.h"
#include "DuplicatesSubModeRow.h"
#include "DuplicatesSummaryCard.h"
#include "DuplicatesToast.h"
#include "NativeDuplicatesStore.h"
#include "NativeDuplicatesTable.h"
#include "NativeFolderMergeSectionView.h"
#include "NativeFolderMergeStore.h"
#include "QuickFilePreviewSheet.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeColdCache.h"
#include "core/NativeEngine.h"
#include "core/NotificationHub.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/ColdCacheStatusBanner.h"
#include "design/DS.h"
#include "design/DSBottomSlide.h"
#include "design/DSConfirmBox.h"
#include "design/DSDisabledReason.h"
#include "design/DSPillButton.h"
#include "design/NativePageHeader.h"
#include "gallery/HandoffScopeBanner.h"
#include "gallery/NativeGalleryStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPageTitle = QStringLiteral("重复照片");
const QString kPageSubtitle = QStringLiteral("字节级 100% 精确比对，不同格式自动保护");
const QString kRefreshTitle = QStringLiteral("刷新");
const QString kShowAllTitle = QStringLiteral("查看全部重复");
const QString kCleanupTitle = QStringLiteral("一键清理全部重复");

// Notes that a question was put away (Escape, its window's close) rather than answered by one
// of its buttons.
class DismissWatch : public QObject {
 public:
  using QObject::QObject;
  // Read in the hand-off dialog's finished handler to tell a dismissal from a click on the keep
  // button.
  bool dismissed = false;

 protected:
  // Must be installed on a QMessageBox, as the cast is unchecked. QMessageBox answers Escape by
  // clicking its escape button, which would look like a real choice; so the key is taken here, the
  // box rejected by hand and the event swallowed. A Close event is only noted and passed on, and
  // it counts only while no button has been clicked.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = static_cast<QMessageBox*>(watched);
    if (event->type() == QEvent::Close && !box->clickedButton()) dismissed = true;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
      dismissed = true;
      box->reject();
      return true;
    }
    return false;
  }
};

// A row that holds a banner within the content column, padded like the page.
QWidget* bannerRow(QWidget* banner) {
  // Made without a parent; the layout it is added to takes it over. The 1:100:1 stretch gives the
  // banner nearly the whole width until it reaches its maximum, after which the spare width goes
  // to both sides and keeps it centred.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(int(DS::Layout::pageH), 8, int(DS::Layout::pageH), 0);
  layout->addStretch(1);
  banner->setMaximumWidth(int(DS::Layout::maxContentWidth));
  layout->addWidget(banner, 100);
  layout->addStretch(1);
  return row;
}

}  // namespace

// Creates the children, then the connections, and calls sync() last, because sync() reads
// mergeStore_ and uses nearly every widget made here. The table is not made here: it waits for the
// first groups in syncTable(). The store is held by reference and must outlive the page.
NativeDuplicatesView::NativeDuplicatesView(NativeDuplicatesStore& store, bool initialPhotographyOnly,
                                           std::function<void()> onRefreshGallery, QWidget* parent)
    : QWidget(parent),
      store_(store),
      initialPhotographyOnly_(initialPhotographyOnly),
      onRefreshGallery_(std::move(onRefreshGallery)) {
  setObjectName(QStringLiteral("duplicates.page"));
  header_ = new NativePageHeader(QStringLiteral("square.on.square"), kPageTitle, kPageSubtitle);
  photographyButton_ = DSPillButton::secondary(QStringLiteral("仅摄影作品"), nullptr, 29);
  photographyButton_->setSymbol(QStringLiteral("camera.aperture"));
  refreshButton_ = DSPillButton::secondary(kRefreshTitle, nullptr, 29);
  refreshButton_->setSymbol(QStringLiteral("arrow.clockwise"));
  cleanupButton_ = DSPillButton::primary(kCleanupTitle, nullptr, 29);
  cleanupButton_->setSymbol(QStringLiteral("sparkles"));
  // A child of the button and in no layout, so sync() has to place it by hand.
  cleanupSpinner_ = new DuplicatesSpinner(DynamicColor::fixed(Qt::white), 12, cleanupButton_);
  cleanupSpinner_->hide();
  for (DSPillButton* button : {photographyButton_, refreshButton_, cleanupButton_}) header_->addTrailing(button);

  subModeRow_ = new DuplicatesSubModeRow;
  storageBar_ = new DuplicatesStorageBar;
  cacheBanner_ = new ColdCacheStatusBanner;
  cacheBannerRow_ = bannerRow(cacheBanner_);
  handoffBannerRow_ = new QWidget;
  auto* handoffLayout = new QHBoxLayout(handoffBannerRow_);
  handoffLayout->setContentsMargins(int(DS::Layout::pageH), 8, int(DS::Layout::pageH), 0);

  content_ = new QWidget;
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  contentLayout_->setSpacing(10);
  stateCard_ = new DuplicatesStateCard;
  // The loading, error and empty cards scroll when the window is too low for them.
  stateScroll_ = new QScrollArea;
  stateScroll_->setObjectName(QStringLiteral("duplicates.state"));
  stateScroll_->setFrameShape(QFrame::NoFrame);
  stateScroll_->setFocusPolicy(Qt::NoFocus);
  stateScroll_->setWidgetResizable(true);
  stateScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stateScroll_->viewport()->setAutoFillBackground(false);
  stateScroll_->setWidget(stateCard_);
  summary_ = new DuplicatesSummaryCard;
  contentLayout_->addWidget(stateScroll_, 1);
  contentLayout_->addWidget(summary_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addWidget(subModeRow_);
  column->addWidget(storageBar_);
  column->addWidget(cacheBannerRow_);
  column->addWidget(handoffBannerRow_);
  column->addWidget(content_, 1);

  // The folder merge keeps its store for the page's life, made with the duplicates store's
  // address and storage policy of this moment.
  mergeStore_ = new NativeFolderMergeStore(store_.baseURL(), store_.storagePolicy(), Clock::system(), this);
  // Folder-merge failures use the exact store's toast, so the page has one place for messages. The
  // sender is a child of the page, so this connection ends with the page even if the store lives
  // on.
  connect(mergeStore_, &NativeFolderMergeStore::revealFailed, &store_,
          [this](const QString& failure) { store_.showToast(failure); });
  // The section's callback can be called when the page is already going away, so it checks the
  // guard before touching anything. When it runs, the exact groups are read again and the gallery
  // is told to refresh.
  QPointer<NativeDuplicatesView> guard(this);
  mergeSection_ = new NativeFolderMergeSectionView(*mergeStore_, store_.baseURL(), [guard] {
    if (!guard) return;
    guard->store_.load(true);
    if (guard->onRefreshGallery_) guard->onRefreshGallery_();
  });
  mergeSection_->hide();
  column->addWidget(mergeSection_, 1);

  // Kept out of the column layout so that it floats over the content; the slide places it from
  // toastRestingRect().
  toast_ = new DuplicatesToast(this);
  toast_->hide();
  // The toast rises from the bottom edge and sinks back into it.
  toastSlide_ = new DSBottomSlide(*toast_, [this] { return toastRestingRect(); }, DSAnimation::spring(0.2, 0.85));

  connect(photographyButton_, &QPushButton::clicked, this, &NativeDuplicatesView::togglePhotographyOnly);
  connect(refreshButton_, &QPushButton::clicked, this, &NativeDuplicatesView::refreshAll);
  connect(cleanupButton_, &QPushButton::clicked, this, [this] { cleanupAll(); });
  connect(storageBar_, &DuplicatesStorageBar::policyPicked, this, &NativeDuplicatesView::updateStoragePolicy);
  connect(cacheBanner_, &ColdCacheStatusBanner::refreshRequested, this, [this] { store_.load(true); });
  connect(stateCard_, &DuplicatesStateCard::retryRequested, this, [this] { store_.load(true); });
  connect(subModeRow_, &DuplicatesSubModeRow::modePicked, this,
          [this](DuplicatesSubModeRow::Mode mode) { setSubMode(mode, true); });
  // The hint only shows once the pairs are known: it switches without loading them.
  connect(subModeRow_, &DuplicatesSubModeRow::hintClicked, this, [this] {
    subMode_ = DuplicatesSubModeRow::Mode::folderMerge;
    subModeRow_->setMode(subMode_, true);
    scheduleSync();
  });
  connect(mergeStore_, &NativeFolderMergeStore::changed, this, &NativeDuplicatesView::scheduleSync);
  connect(toast_, &DuplicatesToast::undoRequested, this, [this] { store_.undoLastTrash(onRefreshGallery_); });

  // Every published change redraws the page, once per turn of the event loop.
  using Signal = void (NativeDuplicatesStore::*)();
  // One pointer type fits the whole list because these signals take no arguments. A single load
  // may fire several of them, and scheduleSync() folds them into one redraw.
  for (const Signal signal :
       {&NativeDuplicatesStore::groupsChanged, &NativeDuplicatesStore::totalGroupsChanged,
        &NativeDuplicatesStore::protectedFormatCountChanged, &NativeDuplicatesStore::reclaimableMBChanged,
        &NativeDuplicatesStore::hasMoreChanged, &NativeDuplicatesStore::isLoadingChanged,
        &NativeDuplicatesStore::isLoadingMoreChanged, &NativeDuplicatesStore::isCleaningChanged,
        &NativeDuplicatesStore::isPreparingPlanChanged, &NativeDuplicatesStore::errorMessageChanged,
        &NativeDuplicatesStore::photographyOnlyChanged, &NativeDuplicatesStore::storagePolicyChanged,
        &NativeDuplicatesStore::toastMessageChanged, &NativeDuplicatesStore::lastTrashBatchIDChanged,
        &NativeDuplicatesStore::cachedRevisionChanged, &NativeDuplicatesStore::liveDBRevisionChanged,
        &NativeDuplicatesStore::isValidatingCacheChanged, &NativeDuplicatesStore::activeHandoffTokenChanged,
        &NativeDuplicatesStore::handoffAcceptedCountChanged, &NativeDuplicatesStore::handoffExcludedSummaryChanged,
        &NativeDuplicatesStore::isResolvingHandoffChanged}) {
    connect(&store_, signal, this, &NativeDuplicatesView::scheduleSync);
  }
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  watchHandoffs();
  // A mode that is not a string, or a string that names no mode, leaves the page as it is. A valid
  // one switches without animation.
  NotificationHub::shared().observe(Notifications::QADuplicatesSubModeRequested, this, [this](const QVariantMap& info) {
    const QVariant mode = info.value(QStringLiteral("mode"));
    if (mode.typeId() != QMetaType::QString) return;
    if (const auto picked = DuplicatesSubModeRow::modeFromRawValue(mode.toString())) setSubMode(*picked, false);
  });
  // Called directly rather than scheduled, so the page is already right when it is first shown.
  sync();
}

NativeDuplicatesView::~NativeDuplicatesView() = default;

// These three are defined here because turning a QPointer into a plain pointer needs the complete
// type, and the header only forward-declares these classes. Each gives null once its dialog is
// gone.
QMessageBox* NativeDuplicatesView::trashDialog() const { return trashDialog_; }
QMessageBox* NativeDuplicatesView::handoffDialog() const { return handoffDialog_; }
QuickFilePreviewSheet* NativeDuplicatesView::previewSheet() const { return previewSheet_; }

// ---- the page's state on screen

void NativeDuplicatesView::scheduleSync() {
  // While a pass is queued, further calls add nothing. The flag is cleared before sync() runs, so
  // a change made during the pass queues another instead of being lost. With the page as the
  // timer's context, a queued pass is dropped if the page is destroyed first.
  if (syncPending_) return;
  syncPending_ = true;
  QTimer::singleShot(0, this, [this] {
    syncPending_ = false;
    sync();
  });
}

// Reads the whole state each time instead of tracking what changed, so it may be called at any
// moment after construction and as often as needed.
void NativeDuplicatesView::sync() {
  const NativeDuplicatesStore& s = store_;
  const qint64 total = s.totalGroups();
  header_->setBadge(total >= 1 ? QStringLiteral("%1 组").arg(total) : QString());
  photographyButton_->setActive(s.photographyOnly());
  const QString cleaning = QStringLiteral("正在清理，完成后再操作");
  DSDisabledReason::apply(*photographyButton_, s.isCleaning() ? cleaning : QString());
  // Under a hand-off the same button leads back to the full list: refreshAll() clears the hand-off
  // scope before it reloads.
  refreshButton_->setText(s.activeHandoffToken() ? kShowAllTitle : kRefreshTitle);
  DSDisabledReason::apply(*refreshButton_, s.isLoading() ? QStringLiteral("正在读取重复照片") : QString());
  const bool exact = subMode_ == DuplicatesSubModeRow::Mode::exactGroups;
  // Offered only for the full exact list: it is hidden with no groups, in the folder-merge mode
  // and while a hand-off narrows the page.
  cleanupButton_->setVisible(total >= 1 && exact && !s.activeHandoffToken());
  // Several of these can hold at once, so the order decides which reason the user reads: work in
  // progress comes first, then loading, then an unchecked offline copy, and "nothing to clean"
  // last. No reason at all leaves the button usable.
  DSDisabledReason::apply(*cleanupButton_,
                          DSDisabledReason::first({
                              {s.isPreparingPlan(), QStringLiteral("正在生成清理计划")},
                              {s.isCleaning(), cleaning},
                              {s.isLoading(), QStringLiteral("正在读取重复照片")},
                              {s.isShowingStaleCache() || s.isValidatingCache(),
                               QStringLiteral("正在展示离线缓存，核对完成后才能清理")},
                              {!s.nothingToCleanReason().isEmpty(), s.nothingToCleanReason()},
                          }));
  const bool busy = s.isPreparingPlan() || s.isCleaning();
  // While busy the title and symbol are emptied to make room for the spinner in the middle of the
  // button.
  cleanupButton_->setText(busy ? QString() : kCleanupTitle);
  cleanupButton_->setSymbol(busy ? QString() : QStringLiteral("sparkles"));
  // isVisible() is also false while the page itself is hidden, so the spinner appears only with
  // its button on screen.
  cleanupSpinner_->setVisible(busy && cleanupButton_->isVisible());
  // The 6 is half of the spinner's 12. In a button 120 wide and 30 high it goes to (54, 9).
  cleanupSpinner_->move(cleanupButton_->width() / 2 - 6, cleanupButton_->height() / 2 - 6);

  subModeRow_->setCounts(total, mergeStore_->totalPairs());
  subModeRow_->setMode(subMode_, false);
  storageBar_->setPolicy(s.storagePolicy());
  // Locked while either store is working on files, since both take the policy;
  // updateStoragePolicy() makes the same check again.
  storageBar_->setEnabled(!s.isCleaning() && !mergeStore_->isExecuting());

  // A cached copy whose live check failed is still a cached copy: the banner says so for as
  // long as it is on screen, not only while it is checked or known to be stale.
  cacheBanner_->setInputs({s.cachedRevision(), s.liveDBRevision(), s.isValidatingCache(), true,
                           s.cachedRevision() && !s.isValidatingCache()});
  cacheBannerRow_->setVisible(exact && s.cachedRevision().has_value());

  if (const auto& token = s.activeHandoffToken()) {
    // Made for the first hand-off and then kept: later tokens are set on the same banner, and
    // without a token only its row is hidden.
    if (!handoffBanner_) {
      handoffBanner_ = new HandoffScopeBanner(*token, kShowAllTitle);
      handoffBannerRow_->layout()->addWidget(handoffBanner_);
      connect(handoffBanner_, &HandoffScopeBanner::exitRequested, this, [this] { store_.clearHandoffScope(true); });
    }
    handoffBanner_->setToken(*token);
    handoffBanner_->setResolved(s.isResolvingHandoff(), s.handoffAcceptedCount(), s.handoffExcludedSummary());
  }
  handoffBannerRow_->setVisible(exact && s.activeHandoffToken().has_value());
  // Both widgets take the column's spare height, so exactly one of them is shown at a time.
  content_->setVisible(exact);
  mergeSection_->setVisible(!exact);

  // The content: a card while there are no groups, else the summary over the table.
  const bool noGroups = s.groups().empty();
  // Loading is tested before the error, so a retry shows the loading card even if an old message
  // is still set. Once there are groups neither card appears: a reload or a failure leaves the
  // list on screen.
  if (noGroups && s.isLoading()) {
    stateCard_->present(DuplicatesStateCard::Kind::loading);
  } else if (noGroups && s.errorMessage()) {
    stateCard_->present(DuplicatesStateCard::Kind::error, *s.errorMessage());
  } else if (noGroups) {
    stateCard_->present(DuplicatesStateCard::Kind::empty);
  }
  stateCard_->setVisible(noGroups);
  stateScroll_->setVisible(noGroups);
  summary_->setVisible(!noGroups);
  summary_->setTotals(total, s.reclaimableMB(), s.protectedFormatCount());
  syncTable();

  if (const auto& message = s.toastMessage()) {
    toast_->setMessage(*message, s.toastTone());
    // The last batch can be restored whatever the toast says now.
    toast_->setUndo(s.lastTrashBatchID().has_value(), !s.isCleaning());
    toastSlide_->enter();
  } else {
    // The text is not cleared, so the toast keeps its last message while it sinks.
    toastSlide_->leave();
  }
}

void NativeDuplicatesView::syncTable() {
  const NativeDuplicatesStore& s = store_;
  // No table is made until there are groups. Once made it stays, merely hidden when the groups run
  // out, until the filter revision changes.
  if (s.groups().empty() && !table_) return;
  // A new filter revision is a new table: rows of another filter never carry over.
  if (!table_ || tableRevision_ != s.filterRevision()) {
    // Deleted at once rather than later. Store changes started by the table's own callbacks come
    // back through scheduleSync(), in a later turn of the event loop, so the table is not
    // destroyed while it is still calling out.
    delete table_;
    // Copied into the Trash callback below, so a request carries the revision its rows were shown
    // under and confirmTrash() can refuse it after a filter change.
    const qint64 revision = s.filterRevision();
    tableRevision_ = revision;
    // The callbacks are held by the table, so each checks that the page still exists before using
    // it.
    QPointer<NativeDuplicatesView> self(this);
    table_ = new NativeDuplicatesTable(
        s.baseURL(), {.onPreview = [self](const DuplicatePhotoItem& item) { if (self) self->openPreview(item); },
                      .onReveal = [self](const QString& path) { if (self) self->store_.revealInFileManager(path); },
                      .onTrashPaths =
                          [self, revision](const QStringList& paths) {
                            if (!self) return;
                            // A tile of a copy in a kept backup: the user picked the backup itself.
                            const bool kept = paths.size() == 1 && std::any_of(self->store_.groups().begin(), self->store_.groups().end(),
                                                                               [&](const DuplicateExactGroup& g) { return g.holdsKeptBackup(paths.front()); });
                            // One path inside a kept backup gets the text that says so; anything
                            // else gets the plain count, so three paths read as 3 copies.
                            self->confirmTrash(paths, kept ? keptBackupMessage(1) : copiesMessage(paths.size()), revision);
                          },
                      .onLoadMore =
                          [self] {
                            // Asked again here because the canLoadMore given to the table is only
                            // as fresh as the last sync; without this a second page request could
                            // start while one is running.
                            if (self && self->store_.hasMore() && !self->store_.isLoadingMore()) self->store_.loadMore();
                          }});
    table_->setObjectName(QStringLiteral("duplicates.table"));
    contentLayout_->addWidget(table_, 1);
  }
  table_->setVisible(!s.groups().empty());
  // Passed to the table as its isCleaning argument, so Trash actions are disabled not only during
  // a cleanup but also while the groups are loading, a plan is being prepared or the rows come
  // from an offline copy that is stale or still being checked.
  const bool busy = s.isCleaning() || s.isLoading() || s.isPreparingPlan() || s.isShowingStaleCache() || s.isValidatingCache();
  const bool canLoadMore = s.hasMore() && !s.isLoading() && !s.isLoadingMore() && !s.isCleaning();
  table_->applyData(s.groups(), busy, canLoadMore);
}

// The toast may be as wide as the page less both side margins. In a page of 1000 by 700, a toast
// of 300 by 40 rests at (350, 642).
QRect NativeDuplicatesView::toastRestingRect() const {
  const QSize size = toast_->sizeWithin(width() - 2 * int(DS::Layout::pageH));
  return {(width() - size.width()) / 2, height() - size.height() - 18, size.width(), size.height()};
}

void NativeDuplicatesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The toast is in no layout, so it would stay at its old place without this.
  toastSlide_->place();
}

void NativeDuplicatesView::paintEvent(QPaintEvent*) {
  // The colour is resolved at each paint, which is why a change of appearance needs only an
  // update().
  QPainter(this).fillRect(rect(), DS::Color::canvas.resolve(Appearance::shared().isDark()));
}

void NativeDuplicatesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored; they do not count as a new visit.
  if (!event->spontaneous()) appear();
}

// ---- actions

void NativeDuplicatesView::appear() {
  // A waiting hand-off goes first and takes the place of the normal load, so the full list is not
  // fetched only to be replaced.
  if (CrossModuleHandoffCoordinator::shared().token(HandoffTarget::duplicates)) {
    handleIncomingHandoffIfNeeded();
  } else {
    store_.loadIfNeeded(initialPhotographyOnly_);
  }
  // Loaded even while the exact groups are in front, because sync() gives the mode row the number
  // of pairs.
  mergeStore_->loadIfNeeded();
}

void NativeDuplicatesView::setSubMode(DuplicatesSubModeRow::Mode mode, bool animated) {
  // The mode is stored before sync() runs, since visibility of the content, the banners and the
  // cleanup button follows from it. Syncing directly makes the switch in the same turn.
  subMode_ = mode;
  subModeRow_->setMode(mode, animated);
  if (mode == DuplicatesSubModeRow::Mode::folderMerge) mergeStore_->loadIfNeeded();
  sync();
}

void NativeDuplicatesView::togglePhotographyOnly() {
  // An open confirmation or preview belongs to the old filter, so both are closed before the
  // filter changes. The new value is set before load() so that the load reads with it.
  dismissExactSelection();
  store_.setPhotographyOnly(!store_.photographyOnly());
  store_.load(true);
}

void NativeDuplicatesView::refreshAll() {
  // The scope has to go before the reload, or the groups would be read for the hand-off again. The
  // banner's exit passes true here; this call passes false because reloadBoth() does the reading.
  store_.clearHandoffScope(false);
  reloadBoth();
}

QCoro::Task<> NativeDuplicatesView::reloadBoth() {
  // The page may be destroyed during the first load. After that wait only this local pointer is
  // used, not the page's members, and the second load is skipped if the merge store is gone.
  QPointer<NativeFolderMergeStore> merge(mergeStore_);
  co_await store_.load(true);
  if (merge) co_await merge->load(true);
}

// Three groups, 5 files and 12.34 MB read as "3 组中的 5 个重复副本（共 12.3 MB）". A missing keptBackupFiles
// counts as 0, and the sentence on copies kept in backups is added only above 0.
QString NativeDuplicatesView::cleanupMessage(const CleanupPlanResponse& plan) {
  QString message = QStringLiteral("将把 %1 组中的 %2 个重复副本（共 %3 MB）移入回收站，保留母本及受保护的备份。")
                        .arg(plan.cleanGroupCount)
                        .arg(plan.totalDeleteFiles)
                        .arg(QString::asprintf("%.1f", plan.cleanupMb));
  if (const qint64 kept = plan.keptBackupFiles.value_or(0); kept > 0) {
    message += QStringLiteral("备份中的 %1 个副本作为备份保留，不会移动；需要时可在卡片上单独选择。").arg(kept);
  }
  return message;
}

QString NativeDuplicatesView::copiesMessage(qsizetype count) {
  return QStringLiteral("将把 %1 个重复副本移入回收站，保留母本及受保护的备份。").arg(count);
}

QString NativeDuplicatesView::keptBackupMessage(qsizetype count) {
  return QStringLiteral("将把 %1 个备份中的副本移入回收站。它在你有意保留的备份里（入库备份盘、备份用途的硬盘或备份文件夹），一键清理不会移动它。")
      .arg(count);
}

QCoro::Task<> NativeDuplicatesView::cleanupAll() {
  QPointer<NativeDuplicatesView> self(this);
  // Taken before the wait, not after it: if the filter changes while the plan is being prepared,
  // confirmTrash() sees the older number and drops the plan.
  const qint64 revision = store_.filterRevision();
  const std::optional<CleanupPlanResponse> plan = co_await store_.prepareCleanupPlan(revision);
  // The page is checked before any member is used again. Without a plan the cleanup simply ends.
  if (!self || !plan) co_return;
  if (plan->totalDeleteFiles < 1) {
    // Nothing would move: say so (and why, when every copy left is a backup's), rather than a
    // button that does nothing.
    const qint64 inBackups = plan->keptBackupFiles.value_or(0);
    store_.showNotice(inBackups > 0 ? QStringLiteral("没有可一键清理的重复副本：其余 %1 个副本在备份中，会保留；需要时可在卡片上单独选择。")
                                          .arg(inBackups)
                                    : QStringLiteral("没有可一键清理的重复副本。"));
    co_return;
  }
  confirmTrash(plan->allDeletePaths(), cleanupMessage(*plan), revision);
}

void NativeDuplicatesView::confirmTrash(const QStringList& paths, const QString& message, qint64 revision) {
  // A refused request is dropped silently. The last condition keeps a second request from
  // replacing pendingTrash_ under an open dialog, where the user would confirm paths other than
  // those described.
  if (revision != store_.filterRevision() || paths.isEmpty() || store_.isLoading() || store_.isCleaning() ||
      showsTrashConfirmation_) {
    return;
  }
  const QString full = DuplicateStoragePolicy::title(store_.storagePolicy().scope) + QStringLiteral(" · ") + message;
  // Has to be filled before presentTrashDialog(), which reads the message from it without a check.
  pendingTrash_ = TrashConfirmation{paths, full, revision};
  showsTrashConfirmation_ = true;
  presentTrashDialog();
}

void NativeDuplicatesView::presentTrashDialog() {
  QMessageBox* box = DSConfirmBox::make({.title = QStringLiteral("确认移入回收站？"),
                                         .detail = pendingTrash_->message,
                                         .action = QStringLiteral("移入回收站"),
                                         .actionRole = QMessageBox::DestructiveRole,
                                         .icon = QMessageBox::Warning},
                                        this);
  trashDialog_ = box;
  // The box is opened without blocking, so the answer arrives here later, whichever way the box
  // was closed.
  connect(box, &QMessageBox::finished, this, [this, box] {
    if (trashDialog_ != box) return;  // closed by dismissExactSelection
    trashDialog_ = nullptr;
    showsTrashConfirmation_ = false;
    // Taken out and cleared before the store is called, so the page no longer counts as waiting
    // for an answer when the move starts. The stored revision goes along with the paths.
    const std::optional<TrashConfirmation> confirmed = std::exchange(pendingTrash_, std::nullopt);
    if (DSConfirmBox::confirmed(*box) && confirmed) {
      store_.trashPaths(confirmed->paths, confirmed->filterRevision, onRefreshGallery_);
    }
  });
  box->open();
}

void NativeDuplicatesView::dismissExactSelection() {
  showsTrashConfirmation_ = false;
  pendingTrash_.reset();
  previewItem_.reset();
  // The pointer is cleared before close(), because closing emits finished and its handler must see
  // that this box is no longer current and do nothing. The preview below follows the same order.
  if (QMessageBox* box = trashDialog_) {
    trashDialog_ = nullptr;
    box->close();
  }
  if (QuickFilePreviewSheet* sheet = previewSheet_) {
    previewSheet_ = nullptr;
    sheet->close();
  }
}

void NativeDuplicatesView::updateStoragePolicy(const DuplicateStoragePolicy& policy) {
  // Picking the current policy again does nothing, and neither does a change while either store is
  // working on files.
  if (policy == store_.storagePolicy() || store_.isCleaning() || mergeStore_->isExecuting()) return;
  // The open question names the old storage scope, so it is closed first. Both stores then get the
  // new policy before either one loads.
  dismissExactSelection();
  store_.setStoragePolicy(policy);
  mergeStore_->setStoragePolicy(policy);
  store_.load(false);
  mergeStore_->loadIfNeeded();
}

QString NativeDuplicatesView::previewSubtitle(const DuplicatePhotoItem& item) {
  return item.pixelText() + QStringLiteral(" · ") + item.sizeText() + QStringLiteral(" · ") + item.locationLabel();
}

void NativeDuplicatesView::openPreview(const DuplicatePhotoItem& item) {
  // One preview at a time; a second request is ignored while the first is open.
  if (previewSheet_) return;
  // Set for as long as the sheet is open; an incoming hand-off sees it and asks instead of
  // replacing the list behind the preview.
  previewItem_ = item;
  const QString path = item.filePath;
  auto* sheet = new QuickFilePreviewSheet(item.displayName(), previewSubtitle(item), path,
                                          store_.thumbnailURL(path, NativeDuplicatesStore::kPreviewSize),
                                          [this, path] { store_.revealInFileManager(path); }, this);
  // The sheet deletes itself on closing, and the QPointer previewSheet_ then becomes null by
  // itself.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  previewSheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (previewSheet_ == sheet) previewSheet_ = nullptr;
    previewItem_.reset();
  });
  sheet->open();
}

// ---- hand-offs

void NativeDuplicatesView::watchHandoffs() {
  CrossModuleHandoffCoordinator& coordinator = CrossModuleHandoffCoordinator::shared();
  // Starts from the token already waiting, which appear() will pick up. The coordinator's signal
  // covers other targets too, so the handler compares tokens and acts only when the one for this
  // page has changed.
  lastSeenHandoff_ = coordinator.token(HandoffTarget::duplicates);
  connect(&coordinator, &CrossModuleHandoffCoordinator::activeHandoffsChanged, this, [this] {
    const std::optional<HandoffToken> now = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::duplicates);
    if (now == lastSeenHandoff_) return;
    lastSeenHandoff_ = now;
    handleIncomingHandoffIfNeeded();
  });
}

void NativeDuplicatesView::handleIncomingHandoffIfNeeded() {
  const std::optional<HandoffToken> token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::duplicates);
  if (!token) return;
  // The token stays with the coordinator after loading, so each new visit gets here again; the
  // same id must not load its scope twice.
  if (const auto& active = store_.activeHandoffToken(); active && active->id == token->id) return;
  // Anything the user could lose by a switch counts as busy: a cleanup or its plan, a merge being
  // started, reviewed or run, an open Trash confirmation, or an open preview.
  const bool free = !store_.isCleaning() && !store_.isPreparingPlan() && !mergeStore_->isExecuting() &&
                    !mergeStore_->isStarting() && !mergeStore_->activePlan() && !showsTrashConfirmation_ && !previewItem_;
  if (free) {
    setSubMode(DuplicatesSubModeRow::Mode::exactGroups);
    store_.loadHandoffScope(*token);
    return;
  }
  pendingIncomingHandoff_ = token;
  presentHandoffDialog();
}

void NativeDuplicatesView::presentHandoffDialog() {
  if (handoffDialog_ || !pendingIncomingHandoff_) return;
  // A copy, so the answer applies to the set the dialog names even if pendingIncomingHandoff_ is
  // replaced while it is open.
  const HandoffToken token = *pendingIncomingHandoff_;
  QMessageBox* box = DSConfirmBox::make(
      {.title = QStringLiteral("切换重复检查范围？"),
       .detail = QStringLiteral("当前正在执行去重清理或文件夹合并准备。确认后将定位来自%1的 %2 项相关重复组。")
                     .arg(HandoffSources::title(token.source))
                     .arg(token.inputCount),
       .action = QStringLiteral("查看流转集合（%1 项）").arg(token.inputCount),
       .cancel = QStringLiteral("继续当前操作")},
      this);
  // Escape and the window's close only put the question away; "继续当前操作" is the answer
  // that drops the handed set.
  QAbstractButton* keep = box->escapeButton();
  // A child of the box, so it lives until the box is destroyed and can still be read in the
  // finished handler.
  auto* watch = new DismissWatch(box);
  box->installEventFilter(watch);
  handoffDialog_ = box;
  // There are three outcomes. Confirming loads the set; clicking the keep button clears it from
  // the coordinator; dismissing does neither, so the token remains and the next appear() can ask
  // again.
  connect(box, &QMessageBox::finished, this, [this, box, keep, watch, token] {
    handoffDialog_ = nullptr;
    pendingIncomingHandoff_.reset();
    if (DSConfirmBox::confirmed(*box)) {
      setSubMode(DuplicatesSubModeRow::Mode::exactGroups);
      store_.loadHandoffScope(token);
    } else if (!watch->dismissed && keep && box->clickedButton() == keep) {
      // Kept at the current work: the handed set is dropped, so it is not asked for again.
      CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::duplicates);
    }
  });
  box->open();
}

// ---- the duplicates tab

namespace {

// The page, the warm-up and the offline check all get their store here, so whichever comes first,
// they use the same way of making it.
NativeDuplicatesStore& duplicatesStore(WorkspaceContext& c) {
  return c.store<NativeDuplicatesStore>([&c] { return new NativeDuplicatesStore(c.engine.baseURL()); });
}

}  // namespace

void NativeDuplicatesView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::duplicates,
      {.build =
           [](WorkspaceContext& c) -> QWidget* {
             // The gallery's filter is read once, as the page's starting value. The refresh goes
             // out as a notification, so the page needs no pointer to the gallery.
             return new NativeDuplicatesView(duplicatesStore(c), c.gallery.photographyOnly(),
                                             [] { NotificationHub::shared().post(Notifications::RefreshGallery); });
           },
       .ready =
           [](WorkspaceContext& c) {
             NativeDuplicatesStore& store = duplicatesStore(c);
             NativeGalleryStore* gallery = &c.gallery;
             // The store is the timer's context, so the warm-up is dropped if the store is
             // destroyed first. The gallery's filter is read when the timer fires and so reflects
             // a switch made during the two seconds.
             QTimer::singleShot(std::chrono::seconds(2), &store,
                                [&store, gallery] { store.prewarmIfNeeded(gallery->photographyOnly()); });
           },
       .indexChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
             // In front the groups are read again now; behind, a change the service says
             // touches the duplicates makes the next visit reload.
             auto* store = c.existingStore<NativeDuplicatesStore>();
             // Only an existing store is told; an index change does not create one, as a store
             // made later has nothing outdated to reload.
             if (!store) return;
             if (change.inFront) {
               store->load(true);
             } else if (change.touches(QStringLiteral("duplicates"))) {
               store->invalidateForIndexChange();
             }
           },
       .showsWhileOffline =
           [](WorkspaceContext& c) {
             const NativeDuplicatesStore& store = duplicatesStore(c);
             // Groups in memory are enough. Otherwise a cached entry must exist for the store's
             // current filter key, since one saved under another filter would not match what the
             // page shows.
             return !store.groups().empty() ||
                    NativeColdCache::hasEntry(NativeDuplicatesStore::kCacheModule, store.cacheFilterKey());
           }});
}
