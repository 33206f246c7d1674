#include "NativeRootView.h"

#include "NativeDetailTitleBar.h"
#include "design/NativeDockMagnificationList.h"
#include "NativeDetailTitles.h"
#include "NativeFailureView.h"
#include "NativeFeedbackOverlay.h"
#include "NativeGalleryBody.h"
#include "NativeLiveQAProbe.h"
#include "NativePresenter.h"
#include "NativeQuickLook.h"
#include "NativeRootHandlers.h"
#include "NativeSidebar.h"
#include "NativeStartupView.h"
#include "NativeTabTour.h"
#include "NativeToolbar.h"
#include "NativeWorkspaceDeck.h"
#include "WebBridge.h"
#include "WindowPlacement.h"
#include "WorkspacePlaceholderPage.h"
#include "WorkspaceVisibilityState.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeFileWatcher.h"
#include "core/Settings.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "gallery/GalleryFeedbackBanner.h"
#include "gallery/GalleryLiveRefresh.h"
#include "gallery/GalleryPhotoSurfaces.h"
#include "gallery/NativeGalleryStore.h"
#include "design/DSPillButton.h"
#include "gallery/NativeGalleryFilterBar.h"
#include "gallery/NativeGalleryPage.h"
#include "gallery/NativeGalleryScanBar.h"
#include "gallery/NativeGalleryScreen.h"
#include "onboarding/NativeTabTourOverlay.h"
#include "onboarding/TabTourActivationState.h"
#include "onboarding/TabTourAnchorStore.h"
#include "onboarding/TabTourCatalog.h"
#include "core/TabTourRuntime.h"
#include "photolibrary/PhotoAccessPromptGate.h"
#include "platform/VolumeMonitor.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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
    : NativeRootView(engine, registry, Dependencies{}, parent) {}

NativeRootView::NativeRootView(NativeEngine& engine, WorkspaceRegistry& registry, Dependencies dependencies,
                               QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      registry_(registry),
      dependencies_(std::move(dependencies)),
      clock_(dependencies_.clock ? *dependencies_.clock : Clock::system()),
      bridge_(dependencies_.bridge ? dependencies_.bridge : new WebBridge(this)),
      gallery_(new NativeGalleryStore(engine.baseURL(), clock_, this)),
      storeOwner_(new QObject(this)),
      presenter_(makePresenter()),
      context_{engine_,         *gallery_, [this](NativeTab tab) { selectTab(tab); }, [this] { scheduleRefresh(); },
               *storeOwner_,    *presenter_, [this](NativeTab tab) { showTab(tab); }},
      tour_(new NativeTabTour({.selectedTab = [this] { return selectedTab_; },
                               .isShowingOnboarding = [this] { return presenter_->isSheetPresented(Sheets::onboarding); }},
                              this)),
      handlers_(nullptr),
      sidebar_(new NativeSidebar(engine_)),
      titleBar_(new NativeDetailTitleBar),
      detailStack_(new QStackedLayout),
      detailRow_(engine.phase().kind()),
      lastPhase_(engine.phase()) {
  presenter_->setContext(&context_);
  auto reportVolume = dependencies_.reportVolume;
  if (!reportVolume) {
    reportVolume = [](bool mounted, const QString& name, const QString& path) {
      if (mounted) {
        NativeFileWatcher::shared().handleVolumeMount(name, path);
      } else {
        NativeFileWatcher::shared().handleVolumeUnmount(name, path);
      }
    };
  }
  // Made now, before the service is ready, so a volume plugged in meanwhile is seen.
  handlers_ = new NativeRootHandlers(
      {.engine = engine_,
       .gallery = *gallery_,
       .registry = registry_,
       .context = context_,
       .clock = clock_,
       .selectedTab = [this] { return selectedTab_; },
       .selectTab = [this](NativeTab tab) { selectTab(tab); },
       .tourProgressReset = [this] { tour_->progressReset(); },
       .reportVolume = [reportVolume](const WorkspaceRegistry::VolumeChange& change) {
         reportVolume(change.mounted, change.name, change.mountPath);
       }},
      dependencies_.volumes ? dependencies_.volumes : &VolumeMonitor::shared(), this);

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
  buildToolbar();

  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(0);
  connect(&refreshTimer_, &QTimer::timeout, this, &NativeRootView::refreshSidebarAndTitles);

  connect(sidebar_, &NativeSidebar::tabChosen, this, &NativeRootView::selectTab);
  connect(tour_, &NativeTabTour::changed, this, &NativeRootView::followTour);
  // An appearance chosen elsewhere (the settings window) reaches the web views too.
  connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
    if (key == Appearance::kModeKey) bridge_->setTheme(Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system")));
  });
  TabTourAnchorStore::mark(sidebar_->workspaceList(), QStringLiteral("sidebar.workspaces"));
  connect(sidebar_, &NativeSidebar::sourceChosen, this, &NativeRootView::chooseSource);
  connect(sidebar_, &NativeSidebar::categoryChosen, this, &NativeRootView::chooseCategory);
  connect(&engine_, &NativeEngine::phaseChanged, this, &NativeRootView::phaseChanged);
  connect(&engine_, &NativeEngine::statsChanged, this, &NativeRootView::scheduleRefresh);
  observeGallery();
  updateDetail();
  refreshSidebarAndTitles();
  // The presenter's overlays lie above the columns made since.
  presenter_->feedbackOverlay().banner().raise();
}

NativePresenter* NativeRootView::makePresenter() {
  NativePresenter::Actions actions;
  actions.reveal = dependencies_.reveal;
  if (!actions.reveal) actions.reveal = [gallery = gallery_](const QStringList& paths) { gallery->revealFiles(paths); };
  actions.openUrl = dependencies_.openUrl;
  if (!actions.openUrl) actions.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  actions.applicationIsActive = dependencies_.applicationIsActive;
  if (!actions.applicationIsActive) {
    actions.applicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  }
  actions.onboardingFinished = [this] {
    // The tour of the tab in front follows the guide.
    QTimer::singleShot(kTourAfterOnboardingMs, this, [this] { tour_->maybeStart(selectedTab_, 0); });
  };
  return new NativePresenter(*this, engine_, *gallery_, registry_,
                             dependencies_.surfaces ? *dependencies_.surfaces : GalleryPhotoSurfaces::shared(),
                             CrossModuleHandoffCoordinator::shared(), std::move(actions), this);
}

void NativeRootView::buildToolbar() {
  QWidget* taskCenter = nullptr;
  if (const auto& build = registry_.taskCenterButton()) taskCenter = build(context_);
  toolbar_ = new NativeToolbar(taskCenter,
                               {.openHistory = [this] { presenter_->presentSheet(Sheets::operationHistory); },
                                .openSettings = [this] { emit settingsRequested(); },
                                .chooseAppearance = [this](const QString& mode) { chooseAppearance(mode); }});
  titleBar_->setTrailingWidget(toolbar_);
}

NativeFeedbackOverlay& NativeRootView::feedbackOverlay() const { return presenter_->feedbackOverlay(); }
QMessageBox* NativeRootView::trashConfirmation() const { return presenter_->trashConfirmation(); }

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
  // A workspace not built yet shows a placeholder: its title bar promises none of its features.
  if (!registry_.entry(selectedTab_).build) return {};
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
  if (const auto& offline = registry_.entry(selectedTab_).showsWhileOffline; offline && offline(context_)) {
    return Detail::workspace;
  }
  return kind == NativeEngine::Phase::Kind::starting ? Detail::startup : Detail::failure;
}

// ---- tab selection

void NativeRootView::selectTab(NativeTab tab) {
  presenter_->quickLook().closeForTabChange();
  // A tour of another tab ends unseen; the tour of this tab keeps running.
  if (tour_->activeTab() && *tour_->activeTab() != tab) tour_->endEarly();
  if (tab == selectedTab_) {
    // Chosen again: an empty library gets another load, whatever the engine's phase.
    if (tab == NativeTab::gallery && gallery_->stacks().empty()) gallery_->loadInitialIfNeeded();
    giveKeyboardToPage();
    tour_->maybeStart(tab, kTourOnSameTabMs);
    return;
  }
  setSelectedTab(tab);
  tour_->maybeStart(tab, kTourOnNewTabMs);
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
  if (body_) body_->setSelectedTab(tab);
  updateDetail();
  giveKeyboardToPage();
  refreshSidebarAndTitles();
  emit selectedTabChanged(tab);
}

void NativeRootView::showTab(NativeTab tab) { setSelectedTab(tab); }

void NativeRootView::loadTab(NativeTab tab) {
  const bool usesGallery = tab == NativeTab::gallery || tab == NativeTab::lumenAtlas || tab == NativeTab::review;
  if (usesGallery && engine_.phase().isReady()) {
    if (handlers_->galleryIsStale()) {
      // The index changed while the library was out of sight.
      handlers_->galleryReloaded();
      handlers_->galleryRefresh().refreshNow();
    } else {
      gallery_->loadInitialIfNeeded();
    }
  }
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

// The workspace on screen has the keyboard in its main list or grid (the page's focus proxy),
// so that its arrows work without a click; one without such a list takes the keyboard from
// the page left behind (the gallery's search field gives it up). After the switch has settled.
void NativeRootView::giveKeyboardToPage() {
  QTimer::singleShot(0, this, [self = QPointer<NativeRootView>(this), tab = selectedTab_] {
    if (!self || self->selectedTab_ != tab) return;
    NativeWorkspaceDeck* shown = self->deck();
    QWidget* page = shown && shown->currentTab() == tab ? shown->hostedView(tab) : nullptr;
    if (page && page->focusProxy() && page->isVisible()) {
      page->setFocus(Qt::OtherFocusReason);
      return;
    }
    QWidget* focus = self->window()->focusWidget();
    if (focus && tab != NativeTab::gallery) focus->clearFocus();
  });
}

// ---- engine phases

void NativeRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  appear();
  connect(&engine_, &NativeEngine::phaseChanged, this, &NativeRootView::runLaunchTask);
  engine_.start();
  runLaunchTask();
}

void NativeRootView::runLaunchTask() {
  if (launched_ || !dependencies_.launchTask || !engine_.phase().isReady()) return;
  launched_ = true;
  dependencies_.launchTask();
}

void NativeRootView::chooseAppearance(const QString& mode) {
  Settings::shared().setValue(Appearance::kModeKey, mode);
  applyAppearance(mode);
}

void NativeRootView::applyAppearance(const QString& mode) {
  Appearance::shared().setMode(mode);
  bridge_->setTheme(Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system")));
}

// A first run opens the guide, when there is one; afterwards the library's tour is offered.
void NativeRootView::startFirstRunOrTour() {
  if (Settings::shared().boolValue(kOnboardingCompletedKey, false)) {
    tour_->maybeStart(NativeTab::gallery, kFirstTourDelayMs);
    return;
  }
  const WorkspaceRegistry::Sheet* guide = registry_.sheet(Sheets::onboarding);
  if (!guide || !guide->build) return;
  // Nothing comes up before the guide or under it: the photo library's access prompt, asked for
  // by a store meanwhile, waits until the guide has gone (the guide holds it from then on).
  PhotoAccessPromptGate::shared().hold(this);
  QTimer::singleShot(kOnboardingDelayMs, this, [this] {
    presenter_->presentSheet(Sheets::onboarding);
    PhotoAccessPromptGate::shared().release(this);
  });
}

void NativeRootView::appear() {
  applyAppearance(Settings::shared().stringValue(Appearance::kModeKey, QStringLiteral("system")));
  bridge_->setDuplicatePhotographyMode(gallery_->photographyOnly());
  WorkspaceVisibilityState::shared().setActiveTab(selectedTab_);
  NativeLiveQAProbe::startIfRequested(engine_);
  PhotoAccessPromptGate::shared().setWindow(window());
  if (QWidget* w = window(); w && w != this) {
    if (w->layout()) w->layout()->activate();
    const QSize frame = w->size() - size();  // menu bar and borders around the content
    // The window fits the screen it opens on, its title bar and borders included, also once
    // the window manager has framed it: its toolbar's end and its bottom bars stay in reach.
    WindowPlacement::keepFitted(w, kContentSize + frame, kMinimumSize);
  }
  highlightFromFilterMode();
  startFirstRunOrTour();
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
  // With the watcher started: the volumes that came or went meanwhile.
  handlers_->engineBecameReady();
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
        giveKeyboardToPage();  // the first page comes on screen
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
  QWidget* page = nullptr;
  if (const auto& build = registry_.entry(tab).build) page = build(context_);
  if (!page) page = new WorkspacePlaceholderPage(tab);
  // What the workspace's tour spotlights.
  if (auto* gallery = qobject_cast<NativeGalleryPage*>(page)) {
    TabTourAnchorStore::mark(&gallery->scanBar().folderButton(), QStringLiteral("gallery.scan"),
                             &gallery->scanBar().startButton());
    TabTourAnchorStore::mark(&gallery->filterBar(), QStringLiteral("gallery.filters"));
    TabTourAnchorStore::mark(&gallery->screen(), QStringLiteral("gallery.grid"));
  } else {
    TabTourAnchorStore::mark(page, QStringLiteral("content.") + NativeTabs::rawValue(tab));
    // Other workspaces name the controls their tour points at after its anchors.
    for (const TabTourCatalog::Step& step : TabTourCatalog::builtIn(tab)) {
      if (auto* view = page->findChild<QWidget*>(step.anchorId)) TabTourAnchorStore::mark(view, step.anchorId);
    }
  }
  return page;
}

void NativeRootView::followTour() {
  const std::optional<NativeTab>& tab = tour_->activeTab();
  if (!tab) {
    if (tourOverlay_) {
      // Possibly from inside the overlay's own click or key: it fades out and goes by itself.
      tourOverlay_->leave();
      tourOverlay_ = nullptr;
    }
    return;
  }
  if (tourOverlay_) {
    tourOverlay_->setStep(*tab, tour_->activeStep());
    return;
  }
  tourOverlay_ = new NativeTabTourOverlay(*tab, tour_->activeStep(),
                                          {.onStep = [this](int index) { tour_->step(index); },
                                           .onFinish = [this] { tour_->finish(); }},
                                          this);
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
  connect(g, &NativeGalleryStore::photographyOnlyChanged, this,
          [this] { bridge_->setDuplicatePhotographyMode(gallery_->photographyOnly()); });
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
