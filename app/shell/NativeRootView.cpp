#include "NativeRootView.h"

#include "NativeDetailTitleBar.h"
#include "NativeDetailTitles.h"
#include "NativeFailureView.h"
#include "NativeFeedbackOverlay.h"
#include "NativeGalleryBody.h"
#include "NativeLiveQAProbe.h"
#include "NativeSidebar.h"
#include "NativeStartupView.h"
#include "NativeWorkspaceDeck.h"
#include "WorkspacePlaceholderPage.h"
#include "WorkspaceVisibilityState.h"

#include "core/NativeFileWatcher.h"
#include "core/NotificationHub.h"
#include "core/Settings.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "gallery/NativeGalleryStore.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// The first main window's content size and minimum once it is shown.
constexpr QSize kContentSize(1480, 920);
constexpr QSize kMinimumSize(1180, 760);

QString lastPathComponent(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  return QFileInfo(trimmed).fileName();
}
}  // namespace

NativeRootView::NativeRootView(NativeEngine& engine, WorkspaceRegistry& registry, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      registry_(registry),
      gallery_(new NativeGalleryStore(engine.baseURL(), Clock::system(), this)),
      storeOwner_(new QObject(this)),
      context_{engine_, *gallery_, [this](NativeTab tab) { selectTab(tab); }, [this] { scheduleRefresh(); },
               *storeOwner_},
      sidebar_(new NativeSidebar(engine_)),
      titleBar_(new NativeDetailTitleBar),
      detailStack_(new QStackedLayout),
      feedbackOverlay_(nullptr),
      detailRow_(engine.phase().kind()),
      lastPhase_(engine.phase()) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(sidebar_);
  auto* detail = new QWidget;
  auto* detailLayout = new QVBoxLayout(detail);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  detailLayout->setSpacing(0);
  detailLayout->addWidget(titleBar_);
  detailLayout->addLayout(detailStack_, 1);
  layout->addWidget(detail, 1);
  setAutoFillBackground(true);

  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(0);
  connect(&refreshTimer_, &QTimer::timeout, this, &NativeRootView::refreshSidebarAndTitles);

  connect(sidebar_, &NativeSidebar::tabChosen, this, &NativeRootView::selectTab);
  connect(sidebar_, &NativeSidebar::sourceChosen, this, &NativeRootView::chooseSource);
  connect(sidebar_, &NativeSidebar::categoryChosen, this, &NativeRootView::chooseCategory);
  connect(&engine_, &NativeEngine::phaseChanged, this, &NativeRootView::phaseChanged);
  connect(&engine_, &NativeEngine::statsChanged, this, &NativeRootView::scheduleRefresh);
  connect(&engine_, &NativeEngine::scanMessageChanged, this, &NativeRootView::showScanMessage);
  // Made after the columns, so its banner lies above them.
  feedbackOverlay_ = new NativeFeedbackOverlay(*gallery_, *this);
  observeGallery();
  observeNotifications();
  updateDetail();
  refreshSidebarAndTitles();
}

// The "扫描" alert: up while the engine has a scan message; however it is closed, the message
// is cleared.
void NativeRootView::showScanMessage() {
  const std::optional<QString>& message = engine_.scanMessage();
  if (!message) {
    if (scanAlert_ && scanAlert_->isVisible()) scanAlert_->close();
    return;
  }
  if (!scanAlert_) {
    scanAlert_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("扫描"), QString(), QMessageBox::NoButton, this);
    scanAlert_->setAttribute(Qt::WA_DeleteOnClose);
    scanAlert_->setWindowModality(Qt::WindowModal);
    scanAlert_->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    connect(scanAlert_, &QDialog::finished, &engine_, &NativeEngine::clearScanMessage);
  }
  scanAlert_->setText(*message);
  scanAlert_->open();
}

// The Trash confirmation: up while the gallery store asks for it; the store may also take
// the request back, which closes it.
void NativeRootView::followTrashConfirmation() {
  if (!gallery_->isConfirmingTrash()) {
    if (trashConfirmation_) {
      QMessageBox* box = trashConfirmation_;
      trashConfirmation_ = nullptr;  // closed by the store, not an answer
      box->close();
    }
    return;
  }
  if (trashConfirmation_) return;
  const QString title = gallery_->trashConfirmationTitle();
  auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
  box->setInformativeText(gallery_->trashConfirmationMessage());
  QPushButton* move = box->addButton(QStringLiteral("移到废纸篓"), QMessageBox::DestructiveRole);
  box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  box->setDefaultButton(move);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  trashConfirmation_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, move] {
    if (trashConfirmation_ != box) return;
    trashConfirmation_ = nullptr;
    if (box->clickedButton() == static_cast<QAbstractButton*>(move)) {
      gallery_->confirmTrash();
    } else {
      gallery_->cancelTrash();
    }
  });
  box->open();
}

NativeRootView::~NativeRootView() {
  // Workspaces go before the stores they show.
  delete body_;
}

NativeWorkspaceDeck* NativeRootView::deck() const { return body_ ? &body_->deck() : nullptr; }
NativeGalleryBody* NativeRootView::body() const { return body_; }
NativeStartupView* NativeRootView::startupView() const { return startup_; }
NativeFailureView* NativeRootView::failureView() const { return failure_; }

// ---- derived values

QString NativeRootView::scanFolderName() const {
  const QString path = Settings::shared().stringValue(kScanFolderKey);
  return path.isEmpty() ? QStringLiteral("未选择文件夹") : lastPathComponent(path);
}

QString NativeRootView::scanRangeLabel() const {
  const QString mode = Settings::shared().stringValue(kScanModeKey, QStringLiteral("full_mac"));
  if (mode == QLatin1String("custom")) {
    return Settings::shared().stringValue(kScanFolderKey).isEmpty() ? QStringLiteral("选择文件夹") : scanFolderName();
  }
  if (mode == QLatin1String("full_disk")) return QStringLiteral("全盘用户文件");
  return QStringLiteral("个人照片");
}

bool NativeRootView::galleryHasFacetFilter() const {
  for (const QString* f : {&gallery_->sourceFilter(), &gallery_->categoryFilter(), &gallery_->cameraFilter(),
                           &gallery_->yearFilter(), &gallery_->monthFilter()}) {
    if (*f != kAll) return true;
  }
  return false;
}

qint64 NativeRootView::libraryFileCount() const {
  return NativeDetailTitles::libraryFileCount(engine_.stats(), gallery_->totalFiles());
}

QString NativeRootView::title() const { return NativeDetailTitles::title(selectedTab_, gallery_->query()); }

QString NativeRootView::subtitle() const {
  if (const auto& custom = registry_.entry(selectedTab_).subtitle) {
    return custom(context_);
  }
  NativeDetailTitles::Gallery g;
  g.query = gallery_->query();
  g.rawOnly = gallery_->rawOnly();
  g.photographyOnly = gallery_->photographyOnly();
  g.hasFacetFilter = galleryHasFacetFilter();
  g.isShowingSnapshot = gallery_->isShowingSnapshot();
  g.totalStacks = gallery_->totalStacks();
  g.totalFiles = gallery_->totalFiles();
  g.loadedStacks = qint64(gallery_->stacks().size());
  return NativeDetailTitles::subtitle(selectedTab_, g, engine_.stats());
}

NativeRootView::Detail NativeRootView::detail() const {
  const auto kind = engine_.phase().kind();
  if (kind == NativeEngine::Phase::Kind::ready) return Detail::workspace;
  if (gallery_->isShowingSnapshot() && selectedTab_ == NativeTab::gallery) return Detail::workspace;
  return kind == NativeEngine::Phase::Kind::starting ? Detail::startup : Detail::failure;
}

// ---- tab selection

void NativeRootView::selectTab(NativeTab tab) {
  if (tab == selectedTab_) {
    // Chosen again: an empty library gets another load, whatever the engine's phase.
    if (tab == NativeTab::gallery && gallery_->stacks().empty()) gallery_->loadInitialIfNeeded();
    return;
  }
  setSelectedTab(tab);
  // After the switch has been drawn: leave the gallery's batch selection and load the tab.
  QPointer<NativeRootView> self(this);
  QTimer::singleShot(0, this, [self, tab] {
    if (!self) return;
    if (tab != NativeTab::gallery) {
      if (self->gallery_->isBatchSelecting()) self->gallery_->setIsBatchSelecting(false);
      if (!self->gallery_->selectedIDs().isEmpty()) self->gallery_->clearSelection();
    }
    self->loadTab(tab);
  });
}

void NativeRootView::setSelectedTab(NativeTab tab) {
  if (tab == selectedTab_) return;
  selectedTab_ = tab;
  WorkspaceVisibilityState::shared().setActiveTab(tab);
  if (tab != NativeTab::gallery) {
    // The gallery's search field gives up the keyboard to the new workspace.
    QTimer::singleShot(0, this, [] {
      if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    });
  }
  if (body_) body_->setSelectedTab(tab);
  updateDetail();
  refreshSidebarAndTitles();
  emit selectedTabChanged(tab);
}

void NativeRootView::loadTab(NativeTab tab) {
  const bool usesGallery = tab == NativeTab::gallery || tab == NativeTab::lumenAtlas || tab == NativeTab::review;
  if (usesGallery && engine_.phase().isReady()) gallery_->loadInitialIfNeeded();
  if (const auto& load = registry_.entry(tab).load) load(context_);
}

void NativeRootView::chooseSource(const QString& id) {
  if (!engine_.phase().isReady()) return;
  selectedSource_ = id;
  selectedCategory_ = kAll;
  setSelectedTab(NativeTab::gallery);
  gallery_->applySidebarSource(id);
  scheduleRefresh();
}

void NativeRootView::chooseCategory(const QString& id) {
  if (!engine_.phase().isReady()) return;
  selectedCategory_ = id;
  selectedSource_ = kAll;
  setSelectedTab(NativeTab::gallery);
  gallery_->applySidebarCategory(id);
  scheduleRefresh();
}

void NativeRootView::highlightFromFilterMode() {
  switch (gallery_->filterMode()) {
    case GalleryFilterMode::source:
      selectedSource_ = gallery_->sourceFilter();
      selectedCategory_ = kAll;
      break;
    case GalleryFilterMode::scene:
      selectedCategory_ = gallery_->categoryFilter();
      selectedSource_ = kAll;
      break;
    case GalleryFilterMode::camera:
    case GalleryFilterMode::timeline:
      selectedSource_ = kAll;
      selectedCategory_ = kAll;
      break;
  }
  scheduleRefresh();
}

// ---- engine phases

void NativeRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  appear();
  engine_.start();
}

void NativeRootView::appear() {
  Appearance::shared().setMode(Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system")));
  WorkspaceVisibilityState::shared().setActiveTab(selectedTab_);
  NativeLiveQAProbe::startIfRequested(engine_);
  if (QWidget* w = window(); w && w != this) {
    if (w->layout()) w->layout()->activate();
    const QSize frame = w->size() - size();  // menu bar and borders around the content
    w->setMinimumSize(kMinimumSize);
    w->resize(kContentSize + frame);
  }
  highlightFromFilterMode();
  if (engine_.phase().isReady()) {
    // Shown again while the service runs: load at once instead of waiting for a phase change.
    gallery_->loadInitialIfNeeded();
    for (NativeTab tab : NativeTabs::allCases()) {
      if (const auto& ready = registry_.entry(tab).ready) ready(context_);
    }
  }
}

void NativeRootView::phaseChanged() {
  const NativeEngine::Phase phase = engine_.phase();
  const bool becameReady = phase.isReady() && !lastPhase_.isReady();
  lastPhase_ = phase;
  updateDetail();
  scheduleRefresh();
  if (becameReady) runReadySteps();
}

void NativeRootView::runReadySteps() {
  NativeFileWatcher::shared().start(engine_.baseURL());
  const QString folder = Settings::shared().stringValue(kScanFolderKey);
  if (Settings::shared().stringValue(kScanModeKey, QStringLiteral("full_mac")) == QLatin1String("custom") &&
      !folder.isEmpty()) {
    NativeFileWatcher::shared().registerRoot(folder, QStringLiteral("custom"), lastPathComponent(folder));
  }
  // Thumbnails that failed while the service was down are tried again.
  ThumbnailLoader::shared().clearFailures();
  gallery_->loadInitialIfNeeded();
  for (NativeTab tab : NativeTabs::allCases()) {
    if (const auto& ready = registry_.entry(tab).ready) ready(context_);
  }
}

// ---- detail column

void NativeRootView::updateDetail() {
  const auto row = engine_.phase().kind();
  const bool failureMessageChanged = row == NativeEngine::Phase::Kind::failed && failure_ &&
                                     engine_.phase().message() != failureMessage_;
  if (row != detailRow_ || failureMessageChanged) {
    // Each phase shows its own views: the workspaces of the old one are released and the
    // deck of the new one starts empty. Deleted later: a click in them may have led here.
    for (QWidget* old : std::initializer_list<QWidget*>{body_, startup_, failure_}) {
      if (!old) continue;
      detailStack_->removeWidget(old);
      old->hide();
      old->deleteLater();
    }
    body_ = nullptr;
    startup_ = nullptr;
    failure_ = nullptr;
    detailRow_ = row;
  }

  QWidget* front = nullptr;
  switch (detail()) {
    case Detail::workspace:
      if (!body_) {
        body_ = new NativeGalleryBody(engine_, *gallery_, selectedTab_);
        detailStack_->addWidget(body_);
      }
      detailStack_->setCurrentWidget(body_);  // sized before the page is built
      body_->deck().switchTo(selectedTab_, [this](NativeTab tab) { return buildWorkspace(tab); });
      front = body_;
      break;
    case Detail::startup:
      if (!startup_) {
        startup_ = new NativeStartupView;
        detailStack_->addWidget(startup_);
      }
      front = startup_;
      break;
    case Detail::failure:
      if (!failure_) {
        failureMessage_ = engine_.phase().message();
        failure_ = new NativeFailureView(engine_, failureMessage_);
        detailStack_->addWidget(failure_);
      }
      front = failure_;
      break;
  }
  detailStack_->setCurrentWidget(front);
}

QWidget* NativeRootView::buildWorkspace(NativeTab tab) {
  if (const auto& build = registry_.entry(tab).build) {
    if (QWidget* page = build(context_)) return page;
  }
  return new WorkspacePlaceholderPage(tab);
}

// ---- keeping in line with the stores

void NativeRootView::scheduleRefresh() { refreshTimer_.start(); }

void NativeRootView::refreshSidebarAndTitles() {
  NativeSidebarState state;
  state.selectedTab = selectedTab_;
  state.selectedSource = selectedSource_;
  state.selectedCategory = selectedCategory_;
  state.filterMode = gallery_->filterMode();
  state.isSearching = !gallery_->query().isEmpty();
  state.fallbackStats = gallery_->snapshotStats();
  state.isShowingSnapshot = gallery_->isShowingSnapshot();
  state.photographyOnly = gallery_->photographyOnly();
  state.isAISceneRunning = gallery_->isAISceneRunning();
  sidebar_->setState(state);
  titleBar_->setTitles(title(), subtitle());
  emit titlesChanged();
}

void NativeRootView::observeGallery() {
  NativeGalleryStore* g = gallery_;
  for (auto signal : {&NativeGalleryStore::totalStacksChanged, &NativeGalleryStore::totalFilesChanged,
                      &NativeGalleryStore::stacksChanged, &NativeGalleryStore::totalSizeMBChanged,
                      &NativeGalleryStore::aiPendingChanged, &NativeGalleryStore::isAISceneRunningChanged,
                      &NativeGalleryStore::facetsChanged, &NativeGalleryStore::photographyOnlyChanged,
                      &NativeGalleryStore::rawOnlyChanged, &NativeGalleryStore::cameraFilterChanged,
                      &NativeGalleryStore::yearFilterChanged, &NativeGalleryStore::monthFilterChanged}) {
    connect(g, signal, this, &NativeRootView::scheduleRefresh);
  }
  connect(g, &NativeGalleryStore::isShowingSnapshotChanged, this, [this] {
    updateDetail();
    scheduleRefresh();
  });
  connect(g, &NativeGalleryStore::isConfirmingTrashChanged, this, [this] {
    // After the click that armed it has finished.
    QTimer::singleShot(0, this, &NativeRootView::followTrashConfirmation);
  });
  connect(g, &NativeGalleryStore::filterModeChanged, this, &NativeRootView::highlightFromFilterMode);
  connect(g, &NativeGalleryStore::sourceFilterChanged, this, [this] {
    if (gallery_->filterMode() == GalleryFilterMode::source && gallery_->query().isEmpty()) {
      selectedSource_ = gallery_->sourceFilter();
      selectedCategory_ = kAll;
    }
    scheduleRefresh();
  });
  connect(g, &NativeGalleryStore::categoryFilterChanged, this, [this] {
    if (gallery_->filterMode() == GalleryFilterMode::scene && gallery_->query().isEmpty()) {
      selectedCategory_ = gallery_->categoryFilter();
      selectedSource_ = kAll;
    }
    scheduleRefresh();
  });
  connect(g, &NativeGalleryStore::queryChanged, this, [this] {
    if (!gallery_->query().isEmpty()) {
      selectedSource_ = kAll;
      selectedCategory_ = kAll;
      scheduleRefresh();
    } else {
      highlightFromFilterMode();
    }
  });
}

void NativeRootView::observeNotifications() {
  NotificationHub& hub = NotificationHub::shared();
  hub.observe(Notifications::TabRequested, this, [this](const QVariantMap& info) {
    const QVariant value = info.value(Notifications::TabKey);
    if (value.typeId() != QMetaType::QString) return;
    if (const auto tab = NativeTabs::fromRawValue(value.toString())) selectTab(*tab);
  });
  hub.observe(Notifications::RefreshGallery, this, [this](const QVariantMap&) { gallery_->reload(); });
  hub.observe(Notifications::IndexChanged, this, [this](const QVariantMap&) {
    if (!engine_.phase().isReady()) return;
    engine_.refreshStats();
    if (selectedTab_ == NativeTab::gallery) gallery_->reload();
  });
}
