/*
 * Builds the system album page and keeps it in step with its store. Clicks and grid callbacks
 * either call the store or change the page's own state: the group mode, the open group and the
 * selected paths. The store's changed signal leads back to refresh(), which derives what is shown
 * from both and ends in syncSheets(), where the dialogs are opened or closed to match. A set
 * handed over by another module comes in through handleIncomingHandoffIfNeeded(), which asks first
 * if work is under way or photos are selected. The widgets must exist before the first refresh(),
 * which uses them unchecked.
 */
#include "NativeApplePhotosView.h"

#include "applephotos/ApplePhotoGapHeroCard.h"
#include "applephotos/ApplePhotoGridToolbar.h"
#include "applephotos/ApplePhotoGridView.h"
#include "applephotos/ApplePhotoGroupCard.h"
#include "applephotos/ApplePhotoImportBlockBanner.h"
#include "applephotos/ApplePhotoImportFooter.h"
#include "applephotos/ApplePhotoImportPreflightSheet.h"
#include "applephotos/ApplePhotoImportProgressBanner.h"
#include "applephotos/ApplePhotoImportReportBanner.h"
#include "applephotos/ApplePhotoImportReportSheet.h"
#include "applephotos/ApplePhotoSheetSurface.h"
#include "applephotos/ApplePhotoSymbolView.h"
#include "applephotos/NativeApplePhotosStore.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeEngine.h"
#include "core/ServiceHttp.h"
#include "core/UiLocale.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSConfirmBox.h"
#include "design/DSDisabledReason.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/NativePageHeader.h"
#include "design/ToneLabel.h"
#include "gallery/HandoffScopeBanner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QWidget* divider(QWidget* parent) {
  auto* line = new ApplePhotoSheetSurface(DS::Color::hairline, DynamicColor::fixed(Qt::transparent), 0, 0, parent);
  line->setFixedHeight(1);
  return line;
}

// Keeps the order of the items and leaves the given list as it is.
std::vector<ApplePhotoItem> withoutRAW(const std::vector<ApplePhotoItem>& items) {
  std::vector<ApplePhotoItem> kept;
  std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [](const ApplePhotoItem& i) { return !i.isRAWFile(); });
  return kept;
}

}  // namespace

// The connections are made inside the factory because the registry's entries call storeOf() again
// and again. Made after it, they would be added once more with each call, and one scan or change
// would be answered several times.
NativeApplePhotosStore& NativeApplePhotosView::storeOf(WorkspaceContext& context) {
  return context.store<NativeApplePhotosStore>([&context] {
    NativeApplePhotosStore* store = NativeApplePhotosStore::forProgram(context.engine.baseURL());
    // The window's subtitle is the store's status line.
    QObject::connect(store, &NativeApplePhotosStore::changed, &context.storeOwner, [refresh = context.refreshTitles] {
      if (refresh) refresh();
    });
    // The personal and the whole scope take in the system album too: its index is read again
    // with the scan, when the album may be read (a scan never asks for access).
    QObject::connect(&context.engine, &NativeEngine::scanStarted, store, [store](const QString& mode) {
      if (mode != QLatin1String("custom") && store->permissionGranted()) store->scanPhotoLibraryTask();
    });
    return store;
  });
}

void NativeApplePhotosView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::applePhotos,
      {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeApplePhotosView(storeOf(c)); },
       .load = [](WorkspaceContext& c) { storeOf(c).loadInitialIfNeeded(); },
       .ready = [](WorkspaceContext& c) { storeOf(c).loadInitialIfNeeded(); },
       .subtitle = [](WorkspaceContext& c) { return storeOf(c).statusText(); },
       .indexChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
             // Looks for an existing store instead of calling storeOf(), so an index change does
             // not create one for a page that was not opened. A page that is not in front is not
             // reloaded here.
             if (auto* store = c.existingStore<NativeApplePhotosStore>(); store && change.inFront) store->refreshAll();
           }});
}

// Builds the widgets from top to bottom, connects the store after that and fills the page through
// refresh(). Visibility and changing texts are left to refresh(), so labels start out empty here.
NativeApplePhotosView::NativeApplePhotosView(NativeApplePhotosStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.page"));
  // Taken over now so that the first refresh() does not mistake the current setting for a change.
  seenSkipsRAW_ = store_.skipsRAW();

  // Header: the status pill and the scan button.
  header_ = new NativePageHeader(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("系统相册"), store_.subtitle(), {}, this);
  statusPill_ = new ApplePhotoSheetSurface(DS::Color::controlFill, DS::Color::hairline, 14, 0.75, this);
  statusPill_->setFixedHeight(28);
  auto* dot = new ToneLabel(QStringLiteral("●"), DS::Font::system(8), DS::Color::accent, statusPill_);
  // refresh() finds the dot by this name to colour it. With another name here the lookup gives
  // null and the dot silently keeps its first colour.
  dot->setObjectName(QStringLiteral("applePhotos.statusDot"));
  statusText_ = new ToneLabel(QString(), DS::Font::system(10.5, QFont::Medium), DS::System::secondaryLabel, statusPill_);
  auto* pillRow = new QHBoxLayout(statusPill_);
  pillRow->setContentsMargins(10, 0, 10, 0);
  pillRow->setSpacing(6);
  pillRow->addWidget(dot);
  pillRow->addWidget(statusText_);
  scanButton_ = DSPillButton::secondary(QStringLiteral("开始扫描"), this, 29);
  scanButton_->setObjectName(QStringLiteral("applePhotos.scan"));
  scanButton_->setSymbol(QStringLiteral("arrow.clockwise"));
  scanButton_->setFocusPolicy(Qt::TabFocus);
  header_->addTrailing(statusPill_);
  header_->addTrailing(scanButton_);
  connect(scanButton_, &DSPillButton::clicked, this, [this] { store_.scanPhotoLibraryTask(); });
  // refresh() goes through scanButtons_ to disable the scan buttons with a reason. A new button
  // that starts a scan has to be added here as well.
  scanButtons_.push_back(scanButton_);

  // Banners.
  permissionBanner_ = new ApplePhotoSheetSurface(DS::Color::accentAmbient, DynamicColor::fixed(Qt::transparent), 0, 0, this);
  permissionBanner_->setObjectName(QStringLiteral("applePhotos.permissionBanner"));
  {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ToneLabel(QStringLiteral("未开启系统相册写入权限"), DS::Font::system(11.5, QFont::DemiBold), DS::System::label, permissionBanner_));
    texts->addWidget(new ToneLabel(QStringLiteral("可先浏览分组，授权后才能批量导入系统相册。"), DS::Font::caption(), DS::System::secondaryLabel, permissionBanner_));
    auto* settings = DSPillButton::primary(QStringLiteral("打开系统相册权限设置"), permissionBanner_, 26);
    settings->setObjectName(QStringLiteral("applePhotos.openSettings"));
    settings->setFocusPolicy(Qt::TabFocus);
    connect(settings, &DSPillButton::clicked, this, [] { NativeApplePhotosStore::openSystemPhotoSettings(); });
    auto* row = new QHBoxLayout(permissionBanner_);
    row->setContentsMargins(static_cast<int>(DS::Layout::headerH), 9, static_cast<int>(DS::Layout::headerH), 9);
    row->setSpacing(10);
    row->addWidget(new ApplePhotoSymbolView(QStringLiteral("lock.shield.fill"), 14, DS::Color::accent, permissionBanner_));
    row->addLayout(texts, 1);
    row->addWidget(settings);
  }
  blockBanner_ = new ApplePhotoImportBlockBanner(this);
  connect(blockBanner_, &ApplePhotoImportBlockBanner::rescanRequested, this, [this] { store_.scanPhotoLibraryTask(); });
  reportBanner_ = new ApplePhotoImportReportBanner(this);
  connect(reportBanner_, &ApplePhotoImportReportBanner::openDetails, this, &NativeApplePhotosView::openImportReport);
  connect(reportBanner_, &ApplePhotoImportReportBanner::retryFailed, this, [this] { store_.retryFailedImports(); });
  connect(reportBanner_, &ApplePhotoImportReportBanner::flushIndex, this, [this] { store_.flushPendingIndex(); });
  connect(reportBanner_, &ApplePhotoImportReportBanner::rescanLibrary, this, [this] { store_.scanPhotoLibraryTask(); });
  connect(reportBanner_, &ApplePhotoImportReportBanner::dismissed, this, [this] { store_.dismissImportReport(); });

  // The scanning and empty states.
  scanningState_ = new QWidget(this);
  {
    auto* column = new QVBoxLayout(scanningState_);
    column->setSpacing(18);
    column->addStretch();
    auto* circle = new ApplePhotoSheetSurface(DS::System::ultraThinMaterial, DynamicColor::fixed(Qt::transparent), 42, 0, scanningState_);
    circle->setFixedSize(84, 84);
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->addWidget(new DSActivitySpinner(28, DS::System::secondaryLabel.current(), circle), 0, Qt::AlignCenter);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addWidget(new ToneLabel(QStringLiteral("正在读取系统相册图库"), DS::Font::system(18, QFont::DemiBold), DS::System::label, scanningState_), 0, Qt::AlignHCenter);
    // Filled by refresh() with the number of photos read so far.
    scanningCount_ = new ToneLabel(QString(), DS::Font::system(11.5), DS::System::secondaryLabel, scanningState_);
    column->addWidget(scanningCount_, 0, Qt::AlignHCenter);
    column->addWidget(new ToneLabel(QStringLiteral("图库较大时首次扫描需要几分钟，后续会复用本地索引。"), DS::Font::system(10.5), DS::System::tertiaryLabel, scanningState_), 0, Qt::AlignHCenter);
    column->addStretch();
  }
  neverScanned_ = emptyState(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("尚未扫描系统相册图库"), nullptr,
                             QStringLiteral("扫描系统相册图库"));
  // Passing &syncedBody_ keeps hold of the body label, whose text carries a count and is set in
  // refresh().
  synced_ = emptyState(QStringLiteral("checkmark.seal"), QStringLiteral("全部已同步"), &syncedBody_, QStringLiteral("重新扫描"));

  // The main region: scope hint, hero, group panel, toolbar, grid, footer.
  main_ = new QWidget(this);
  scopeHint_ = new ApplePhotoSheetSurface(DS::Color::subtleFill, DynamicColor::fixed(Qt::transparent), 0, 0, main_);
  {
    auto* row = new QHBoxLayout(scopeHint_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    row->addWidget(new ApplePhotoSymbolView(QStringLiteral("info.circle"), 13, DS::Color::accent, scopeHint_));
    row->addWidget(new ToneLabel(QStringLiteral("提示：也可先扫描系统相册图库比对重复，或直接导入当前流转集合。"), DS::Font::system(11.5),
                                 DS::System::secondaryLabel, scopeHint_), 1);
    auto* scan = DSPillButton::secondary(QStringLiteral("扫描系统图库"), scopeHint_, 24);
    scan->setObjectName(QStringLiteral("applePhotos.scopeHint.scan"));
    scan->setFocusPolicy(Qt::TabFocus);
    connect(scan, &DSPillButton::clicked, this, [this] { store_.scanPhotoLibraryTask(); });
    scanButtons_.push_back(scan);
    row->addWidget(scan);
  }
  hero_ = new ApplePhotoGapHeroCard(store_, main_);
  auto* heroRow = new QHBoxLayout;
  heroRow->setContentsMargins(static_cast<int>(DS::Layout::headerH), 16, static_cast<int>(DS::Layout::headerH), 6);
  heroRow->addWidget(hero_);

  groupPanel_ = new QWidget(main_);
  groupPanel_->setObjectName(QStringLiteral("applePhotos.groupPanel"));
  groupStrip_ = new QWidget;
  groupLayout_ = new QHBoxLayout(groupStrip_);
  // 11 between the cards as drawn: each carries a little room of its own for its hover scale,
  // which also stands for the row's point of padding at its ends.
  groupLayout_->setContentsMargins(0, 0, 0, 0);
  // The room on both sides of a gap is taken off the spacing. If kRoomH were 3, the spacing would
  // be 5, and 3 + 5 + 3 shows as 11 again.
  groupLayout_->setSpacing(11 - 2 * ApplePhotoGroupCard::kRoomH);
  modeSwitch_ = new DSSegmentedControl(QStringList{title(ApplePhotoGroupMode::Month), title(ApplePhotoGroupMode::Folder)}, groupPanel_);
  modeSwitch_->setControlHeight(28);
  modeSwitch_->setEqualWidth(true);
  modeSwitch_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // at its ideal size, not the row's
  modeSwitch_->setSelection(title(ApplePhotoGroupMode::Month));
  modeSwitch_->setEnabledFocusPolicy(Qt::TabFocus);
  modeSwitch_->setAccessibilityLabel(QStringLiteral("分组方式"));
  // The control reports the title of the option, so the text is mapped back to a mode; whatever is
  // not the folder title counts as month.
  connect(modeSwitch_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& option) {
    setMode(option.toString() == title(ApplePhotoGroupMode::Folder) ? ApplePhotoGroupMode::Folder : ApplePhotoGroupMode::Month);
  });
  analysis_ = new QWidget(groupPanel_);
  analysis_->setObjectName(QStringLiteral("applePhotos.analysis"));
  // The spinner is given a plain colour as it is now, not one that follows the appearance.
  // refresh() therefore sets its ink again.
  analysisSpinner_ = new DSActivitySpinner(12, DS::System::secondaryLabel.current(), analysis_);
  analysisText_ = new ToneLabel(QString(), DS::Font::system(9.5, QFont::Medium, DS::Font::Design::Monospaced),
                                DS::System::secondaryLabel, analysis_);
  {
    auto* row = new QHBoxLayout(analysis_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(analysisSpinner_);
    row->addWidget(analysisText_);
  }
  noGroups_ = new ApplePhotoSheetSurface(DS::System::label.withOpacity(0.025 / 0.85), DynamicColor::fixed(Qt::transparent), 12, 0,
                                         groupPanel_);
  noGroups_->setObjectName(QStringLiteral("applePhotos.noGroups"));
  noGroups_->setFixedHeight(100);
  noGroupsSpinner_ = new DSActivitySpinner(16, DS::System::secondaryLabel.current(), noGroups_);
  noGroupsText_ = new ToneLabel(QString(), DS::Font::system(10.5), DS::System::secondaryLabel, noGroups_);
  {
    auto* row = new QHBoxLayout(noGroups_);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(10);
    row->addWidget(noGroupsSpinner_);
    row->addWidget(noGroupsText_);
    row->addStretch(1);
  }
  groupArea_ = new QScrollArea(groupPanel_);
  // setWidget() makes the scroll area the owner of the strip, which was created without a parent.
  // The strip's layout has to be set before this call, as it is above.
  groupArea_->setWidget(groupStrip_);
  groupArea_->setWidgetResizable(true);
  groupArea_->setFrameShape(QFrame::NoFrame);
  groupArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row scrolls sideways without a visible bar: by the wheel, the trackpad or the keyboard.
  groupArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  groupArea_->viewport()->installEventFilter(this);
  groupArea_->setFixedHeight(106);
  groupArea_->setFocusPolicy(Qt::NoFocus);
  groupArea_->viewport()->setAutoFillBackground(false);
  groupStrip_->setAutoFillBackground(false);
  {
    auto* panelHeader = new QHBoxLayout;
    panelHeader->setSpacing(9);
    panelHeader->addWidget(new ApplePhotoSymbolView(QStringLiteral("rectangle.3.group"), 12, DS::System::secondaryLabel, groupPanel_));
    panelHeader->addWidget(new ToneLabel(QStringLiteral("按组补齐"), DS::Font::system(12, QFont::DemiBold), DS::System::label, groupPanel_));
    panelHeader->addWidget(new ToneLabel(QStringLiteral("支持按时间段或文件夹整组导入"), DS::Font::system(10), DS::System::tertiaryLabel, groupPanel_));
    panelHeader->addStretch();
    panelHeader->addSpacing(12 - 9);
    panelHeader->addWidget(analysis_);
    panelHeader->addWidget(modeSwitch_);
    panelContent_ = new QWidget(groupPanel_);
    // The content keeps its full height and is in no layout of groupPanel_. eventFilter() places
    // it whenever the panel is resized, so the cards are cut off during a fold rather than
    // squeezed.
    panelContent_->setFixedHeight(kGroupPanelHeight);
    auto* panelLayout = new QVBoxLayout(panelContent_);
    panelLayout->setContentsMargins(static_cast<int>(DS::Layout::headerH), 10, static_cast<int>(DS::Layout::headerH), 8);
    panelLayout->setSpacing(9);
    panelLayout->addLayout(panelHeader);
    panelLayout->addWidget(groupArea_);
    panelLayout->addWidget(noGroups_);
  }
  // The panel's frame folds to nothing over its content, which stays at the frame's bottom.
  groupPanel_->setFixedHeight(kGroupPanelHeight);
  groupPanel_->installEventFilter(this);
  panelAnimation_ = new QVariantAnimation(this);
  panelAnimation_->setDuration(DSAnimation::easeInOut(0.22).durationMs());
  panelAnimation_->setEasingCurve(DSAnimation::easeInOut(0.22).easing());
  // Each step changes the panel's fixed height, and the resize that follows moves the content
  // through eventFilter().
  connect(panelAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& height) { groupPanel_->setFixedHeight(height.toInt()); });
  // Folded away, the panel takes no clicks and is hidden from assistive technologies.
  connect(panelAnimation_, &QVariantAnimation::finished, this, [this] {
    // An unfold ends here too, hence the test. stop() does not emit finished, so a fold that is
    // turned round half way does not hide the panel.
    if (isGroupPanelCollapsed_) groupPanel_->hide();
  });

  toolbar_ = new ApplePhotoGridToolbar(main_);
  connect(toolbar_, &ApplePhotoGridToolbar::closeGroup, this, &NativeApplePhotosView::closeGroup);
  connect(toolbar_, &ApplePhotoGridToolbar::toggleSelectAll, this, &NativeApplePhotosView::toggleSelectAll);

  gridHost_ = new QWidget(main_);
  grid_ = new ApplePhotoGridView(gridHost_);
  // A child of gridHost_ that is kept out of its layout, because it floats. Its place is set in
  // eventFilter() on a resize and in refresh().
  progress_ = new ApplePhotoImportProgressBanner(store_, gridHost_);
  gridOverlay_ = new QWidget(gridHost_);
  gridOverlay_->setObjectName(QStringLiteral("applePhotos.gridOverlay"));
  gridOverlaySpinner_ = new DSActivitySpinner(20, DS::System::secondaryLabel.current(), gridOverlay_);
  gridOverlayText_ = new ToneLabel(QString(), DS::Font::system(11), DS::System::secondaryLabel, gridOverlay_);
  {
    auto* column = new QVBoxLayout(gridOverlay_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(gridOverlaySpinner_, 0, Qt::AlignHCenter);
    column->addWidget(gridOverlayText_, 0, Qt::AlignHCenter);
  }
  auto* stack = new QGridLayout(gridHost_);
  stack->setContentsMargins(0, 0, 0, 0);
  // The grid and the overlay share one cell, so the overlay's text lies centred over the grid and
  // takes no space from it.
  stack->addWidget(grid_, 0, 0);
  // The progress banner floats over the grid's top, its shadow beyond its frame.
  gridHost_->installEventFilter(this);
  stack->addWidget(gridOverlay_, 0, 0, Qt::AlignCenter);
  grid_->onGroupPanelScrollChange = [this](bool collapse) { setGroupPanelCollapsed(collapse); };
  grid_->onToggleSelect = [this](const QString& path) { toggleSelection(path); };
  // A single photo takes the same way through the preflight as a larger set, with its file name as
  // the label of the run.
  grid_->onImportSingle = [this](const ApplePhotoItem& item) { store_.requestImport({item}, item.fileName); };
  grid_->onReveal = [this](const ApplePhotoItem& item) { store_.reveal(item); };
  grid_->onLoadMore = [this] {
    // Paging belongs to the store's full list. A handed-over set and an open group show lists of
    // their own, and reaching their end must not fetch a page that would not appear in them.
    if (!store_.handoffScopedItems() && activeGroupID_.isEmpty() && store_.hasMore()) store_.loadMore();
  };
  footer_ = new ApplePhotoImportFooter(store_, main_);

  auto* mainColumn = new QVBoxLayout(main_);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  mainColumn->addWidget(scopeHint_);
  mainColumn->addLayout(heroRow);
  mainColumn->addWidget(groupPanel_);
  mainColumn->addWidget(divider(main_));
  mainColumn->addWidget(toolbar_);
  // The grid takes the height that is left, so it grows as the group panel folds.
  mainColumn->addWidget(gridHost_, 1);
  mainColumn->addWidget(footer_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(static_cast<int>(DS::Layout::headerH), 14, static_cast<int>(DS::Layout::headerH), 10);
  headerRow->addWidget(header_);
  layout->addLayout(headerRow);
  // Starts with an empty token as a placeholder. refresh() sets the real one and shows the banner
  // while a handed-over set is active.
  handoffBanner_ = new HandoffScopeBanner(HandoffToken{}, QStringLiteral("查看全部待导入"), this);
  handoffBanner_->setObjectName(QStringLiteral("applePhotos.handoffBanner"));
  connect(handoffBanner_, &HandoffScopeBanner::exitRequested, this, [this] {
    // Emptied before the scope goes, so that paths picked in the handed-over set do not come up as
    // selected in the full list.
    selectedIDs_.clear();
    store_.clearHandoffScope();
  });
  auto* handoffRow = new QHBoxLayout;
  handoffRow->setContentsMargins(static_cast<int>(DS::Layout::pageH), 0, static_cast<int>(DS::Layout::pageH), 0);
  handoffRow->addWidget(handoffBanner_);
  layout->addLayout(handoffRow);
  layout->addWidget(permissionBanner_);
  layout->addWidget(blockBanner_);
  layout->addWidget(reportBanner_);
  layout->addWidget(divider(this));
  // These four regions share the space below the divider. refresh() shows exactly one of them at a
  // time, which is why each has the same stretch.
  layout->addWidget(scanningState_, 1);
  layout->addWidget(neverScanned_, 1);
  layout->addWidget(synced_, 1);
  layout->addWidget(main_, 1);

  // Connected after the widgets are built, since refresh() reaches into nearly the whole page.
  connect(&store_, &NativeApplePhotosStore::changed, this, &NativeApplePhotosView::refresh);
  // A change of appearance needs a full refresh as well: the spinner colours and the reduced
  // motion setting are read there.
  connect(&Appearance::shared(), &Appearance::changed, this, &NativeApplePhotosView::refresh);
  connect(&CrossModuleHandoffCoordinator::shared(), &CrossModuleHandoffCoordinator::activeHandoffsChanged, this,
          &NativeApplePhotosView::handleIncomingHandoffIfNeeded);
  refresh();
  // A set may have been handed over before this page existed. The signal alone would miss it.
  handleIncomingHandoffIfNeeded();
}

// The dialogs are deleted while the members still exist. Left to the QWidget base destructor, they
// would go after the members that their handlers use. A dialog already gone has left a null
// pointer, and deleting null does nothing.
NativeApplePhotosView::~NativeApplePhotosView() {
  delete preflightSheet_.data();
  delete reportSheet_.data();
  delete handoffAlert_.data();
}

// Makes a centred page of icon, title, text and scan button. With a null body the label gets the
// fixed hint about a first scan; otherwise it starts empty and is returned through body for the
// caller to fill.
QWidget* NativeApplePhotosView::emptyState(const QString& icon, const QString& titleText, QLabel** body, const QString& action) {
  auto* state = new QWidget(this);
  auto* column = new QVBoxLayout(state);
  column->setSpacing(16);
  column->addStretch();
  auto* circle = new ApplePhotoSheetSurface(DS::System::ultraThinMaterial, DynamicColor::fixed(Qt::transparent), 38, 0, state);
  circle->setFixedSize(76, 76);
  auto* circleLayout = new QVBoxLayout(circle);
  circleLayout->addWidget(new ApplePhotoSymbolView(icon, 28, DS::System::secondaryLabel, circle), 0, Qt::AlignCenter);
  column->addWidget(circle, 0, Qt::AlignHCenter);
  column->addWidget(new ToneLabel(titleText, DS::Font::system(18, QFont::DemiBold), DS::System::label, state), 0, Qt::AlignHCenter);
  auto* text = new ToneLabel(body ? QString() : QStringLiteral("扫描系统相册图库后，即可对比出本机和硬盘里尚未导入的照片。"), DS::Font::system(11.5),
                             DS::System::secondaryLabel, state);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setFixedWidth(360);
  // In a row of its own rather than aligned in the column: an aligned label is given the height
  // of its one-line hint and its second line is cut at top and bottom.
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(text);
  centred->addStretch(1);
  column->addLayout(centred);
  if (body) *body = text;
  auto* button = DSPillButton::primary(action, state, 32);
  button->setFocusPolicy(Qt::TabFocus);
  connect(button, &DSPillButton::clicked, this, [this] { store_.scanPhotoLibraryTask(); });
  // The button is disabled together with the other scan buttons while a scan or an import runs.
  scanButtons_.push_back(button);
  column->addWidget(button, 0, Qt::AlignHCenter);
  column->addStretch();
  return state;
}

ApplePhotoImportReportSheet* NativeApplePhotosView::reportSheet() const { return reportSheet_.data(); }
ApplePhotoImportPreflightSheet* NativeApplePhotosView::preflightSheet() const { return preflightSheet_.data(); }

// ---- derived values

const ApplePhotoGroup* NativeApplePhotosView::activeGroup() const {
  // Looked up by id and mode on each call, because the store rebuilds its groups as photos are
  // imported. Do not keep the pointer across a change of the store. Null means that no group is
  // open or that the open one no longer exists.
  return activeGroupID_.isEmpty() ? nullptr : store_.group(activeGroupID_, groupMode_);
}

// The list the grid shows, as a copy. A handed-over set comes before an open group, and that
// before the store's own list. RAW files are filtered here for the handed-over set alone; the
// group's and the store's lists are passed on as they come.
std::vector<ApplePhotoItem> NativeApplePhotosView::visibleItems() const {
  if (const auto& scoped = store_.handoffScopedItems()) return store_.skipsRAW() ? withoutRAW(*scoped) : *scoped;
  if (!activeGroupID_.isEmpty()) {
    const ApplePhotoGroup* group = activeGroup();
    // An open group that has vanished gives an empty list. Falling back to the full list would
    // show photos under the wrong group title.
    return group ? group->items : std::vector<ApplePhotoItem>{};
  }
  return store_.visibleItems();
}

// Goes through the same cases in the same order as visibleItems(). If one is changed without the
// other, gridCountText() pairs one list with the total of another. Empty when the store does not
// know its count yet.
std::optional<qint64> NativeApplePhotosView::visibleTotal() const {
  if (const auto& scoped = store_.handoffScopedItems()) return store_.importCount(*scoped);
  if (!activeGroupID_.isEmpty()) {
    const ApplePhotoGroup* group = activeGroup();
    return group ? group->count : 0;
  }
  return store_.allImportCount();
}

QString NativeApplePhotosView::gridCountText() const {
  const QLocale l = UiLocale::locale();
  QString text = l.toString(static_cast<qint64>(visibleItems().size()));
  // With 200 photos loaded out of 950 the text reads "200 / 950 张已载入", and "200 张已载入" as long as
  // the total is unknown.
  if (const auto total = visibleTotal()) text += QStringLiteral(" / ") + l.toString(*total);
  return text + QStringLiteral(" 张已载入");
}

// Walks the visible list, so the result is in display order and leaves out selected paths that are
// not shown at the moment.
std::vector<ApplePhotoItem> NativeApplePhotosView::selectedItems() const {
  std::vector<ApplePhotoItem> selected;
  if (selectedIDs_.isEmpty()) return selected;
  for (const ApplePhotoItem& item : visibleItems()) {
    if (selectedIDs_.contains(item.filePath)) selected.push_back(item);
  }
  return selected;
}

QString NativeApplePhotosView::allImportTitle() const {
  const auto count = store_.allImportCount();
  // Without a known count the title goes without a number rather than showing zero.
  return count ? QStringLiteral("全部导入 ") + UiLocale::locale().toString(*count) + QStringLiteral(" 张") : QStringLiteral("全部导入");
}

// ---- view state

void NativeApplePhotosView::toggleSelection(const QString& path) {
  // QSet::remove() tells whether the path was there, so one lookup decides between taking it out
  // and putting it in.
  if (!selectedIDs_.remove(path)) selectedIDs_.insert(path);
  refresh();
}

// Selects what is still missing unless everything visible is selected already. With 3 of 10
// selected the result is 10, and the next call leaves none. Paths outside the visible list are not
// touched.
void NativeApplePhotosView::toggleSelectAll() {
  const std::vector<ApplePhotoItem> visible = visibleItems();
  const bool all = !visible.empty() && std::all_of(visible.begin(), visible.end(),
                                                   [this](const ApplePhotoItem& i) { return selectedIDs_.contains(i.filePath); });
  for (const ApplePhotoItem& item : visible) {
    if (all) {
      selectedIDs_.remove(item.filePath);
    } else {
      selectedIDs_.insert(item.filePath);
    }
  }
  // Has to come before refresh(), which passes the new selection to the grid.
  grid_->animateNextSelection(DSAnimation::spring(0.16, 0.85));
  refresh();
}

void NativeApplePhotosView::setMode(ApplePhotoGroupMode mode) {
  if (groupMode_ == mode) return;
  // Set before the control is moved, so that a selectionChanged it may send back finds the mode
  // already in place and returns at the first line.
  groupMode_ = mode;
  modeSwitch_->setSelection(title(mode));
  // Ids belong to one way of grouping, and activeGroup() would look the old one up in the new
  // mode.
  activeGroupID_.clear();
  selectedIDs_.clear();
  // The store's revision does not change with the mode. A value that differs from it makes
  // refresh() build the cards again.
  cardsRevision_ = static_cast<quint64>(-1);
  refresh();
}

void NativeApplePhotosView::openGroup(const QString& groupId) {
  // Opening the group already open keeps it and empties the selection again.
  activeGroupID_ = groupId;
  // The title is kept apart from the group, so the toolbar can still name it after an import has
  // emptied it and the lookup gives null.
  if (const ApplePhotoGroup* group = activeGroup()) activeGroupTitle_ = group->title;
  selectedIDs_.clear();
  // Cards are marked directly because refresh() rebuilds them on a new revision or mode, not when
  // another group is opened.
  for (ApplePhotoGroupCard* card : cards_) card->setSelected(card->group().id == activeGroupID_);
  expandGroupPanel(true);
  refresh();
}

// Goes back to the full list. The selection is dropped, since it was made within the group.
void NativeApplePhotosView::closeGroup() {
  activeGroupID_.clear();
  selectedIDs_.clear();
  for (ApplePhotoGroupCard* card : cards_) card->setSelected(false);
  expandGroupPanel(true);
  // Needed even after expandGroupPanel(), which does not refresh if the panel was open already.
  refresh();
}

// Called by the grid as it scrolls and by the page when a group is opened or closed. A request for
// the state already set ends at once, so repeated calls during a scroll do not restart the
// animation.
void NativeApplePhotosView::setGroupPanelCollapsed(bool collapsed) {
  if (isGroupPanelCollapsed_ == collapsed) return;
  isGroupPanelCollapsed_ = collapsed;
  panelAnimation_->stop();
  const int target = collapsed ? 0 : kGroupPanelHeight;
  // With reduced motion, or while the page is not visible, the height is set in one step. The
  // animation then never runs, and refresh() hides a folded panel right away.
  if (Appearance::shared().reduceMotion() || !isVisible()) {
    groupPanel_->setFixedHeight(target);
  } else {
    // Starts from the height at this moment. If a fold is turned round when the panel is still 80
    // high, it grows from 80 and does not jump.
    panelAnimation_->setStartValue(groupPanel_->height());
    panelAnimation_->setEndValue(target);
    panelAnimation_->start();
  }
  // Comes after start() because refresh() keeps a folding panel visible for as long as the
  // animation is running, and shows a hidden one before it unfolds.
  refresh();
}

bool NativeApplePhotosView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == gridHost_ && event->type() == QEvent::Resize) {
    progress_->placeIn(gridHost_->rect());
  } else if (watched == groupPanel_ && event->type() == QEvent::Resize) {
    // The offset is zero or negative and keeps the content's bottom on the panel's bottom. If the
    // full height were 160 and the panel stood at 60, the content would start at -100 and its last
    // 60 would show.
    panelContent_->setGeometry(0, groupPanel_->height() - kGroupPanelHeight, groupPanel_->width(), kGroupPanelHeight);
  } else if (watched == groupArea_->viewport() && event->type() == QEvent::Wheel) {
    // The row of cards has no bar: an upright wheel scrolls it sideways.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // A trackpad usually gives pixels, a plain mouse wheel just angles. One wheel notch of 120
    // becomes 60 pixels here.
    const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
    QScrollBar* bar = groupArea_->horizontalScrollBar();
    // A sideways movement wins over an upright one. The delta is subtracted because a positive one
    // means scrolling back towards the start.
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
    // The event ends here, so the scroll area does not scroll a second time by its own rules.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The path without animation sets the height itself and does not call refresh(), because refresh()
// uses it when a scan begins and goes on to update the page anyway.
void NativeApplePhotosView::expandGroupPanel(bool animated) {
  if (!animated && isGroupPanelCollapsed_) {
    isGroupPanelCollapsed_ = false;
    panelAnimation_->stop();
    groupPanel_->setFixedHeight(kGroupPanelHeight);
    return;
  }
  setGroupPanelCollapsed(false);
}

void NativeApplePhotosView::openImportReport() {
  // Just records that the report is wanted. syncSheets() opens it if there is a journal and
  // otherwise does nothing.
  showImportReportSheet_ = true;
  syncSheets();
}

// ---- handed-over sets

void NativeApplePhotosView::handleIncomingHandoffIfNeeded() {
  const auto token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::applePhotos);
  // A token is recognised by its id, so a signal that brings the active set again neither reloads
  // it nor asks a second time.
  if (!token || (store_.activeHandoffToken() && store_.activeHandoffToken()->id == token->id)) return;
  // Each of these would be disturbed by a change of the list: a running import or scan, a
  // preflight being built or waiting, and a selection. In such a case the user decides first.
  if (store_.isImporting() || store_.isScanning() || store_.isPreparingPreflight() || store_.pendingPreflight() ||
      !selectedIDs_.isEmpty()) {
    pendingIncomingHandoff_ = *token;
    // A newer set replaces a question still open, so at most one box is up and it speaks of the
    // latest token.
    delete handoffAlert_.data();
    handoffAlert_ = DSConfirmBox::make(
        {.title = QStringLiteral("切换系统相册待导入范围？"),
         .detail = QStringLiteral("当前正在扫描或导入系统相册图库。确认切换后将展示来自%1的 %2 项照片（不会自动开始导入）。")
                       .arg(token->originTitle())
                       .arg(token->inputCount),
         .action = QStringLiteral("加载流转集合（%1 张）").arg(token->inputCount),
         .cancel = QStringLiteral("继续当前操作")},
        this);
    handoffAlert_->setObjectName(QStringLiteral("applePhotos.handoffAlert"));
    connect(handoffAlert_->escapeButton(), &QAbstractButton::clicked, this, [this] {
      pendingIncomingHandoff_.reset();
      // Declining also removes the token from the coordinator. Otherwise the next check would find
      // it and ask again.
      CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::applePhotos);
    });
    // The box closes (and forgets the pending set) before this runs: the token comes along.
    connect(DSConfirmBox::actionButton(*handoffAlert_), &QAbstractButton::clicked, this, [this, chosen = *token] {
      pendingIncomingHandoff_.reset();
      takeHandoff(chosen);
    });
    connect(handoffAlert_, &QMessageBox::finished, this, [this] { pendingIncomingHandoff_.reset(); });
    // Does not block. The answer arrives through the connections above, so the function must
    // return before takeHandoff().
    handoffAlert_->open();
    return;
  }
  takeHandoff(*token);
}

void NativeApplePhotosView::takeHandoff(const HandoffToken& token) {
  // The selected paths belong to the list that is about to be replaced.
  selectedIDs_.clear();
  store_.loadHandoffScope(token);
}

// ---- sheets

void NativeApplePhotosView::syncSheets() {
  if (const auto& pending = store_.pendingPreflight(); pending && !preflightSheet_) {
    preflightSheet_ = new ApplePhotoImportPreflightSheet(*pending, store_.skipsRAW(), this);
    connect(preflightSheet_, &ApplePhotoImportPreflightSheet::confirmed, this, [this] { store_.confirmPendingPreflight(); });
    connect(preflightSheet_, &ApplePhotoImportPreflightSheet::cancelled, this, [this] { store_.clearPendingPreflight(); });
    // Once the sheet is deleted the pointer is null again, and the next pending preflight can open
    // a new one.
    connect(preflightSheet_, &QDialog::finished, preflightSheet_, &QObject::deleteLater);
    preflightSheet_->open();
  } else if (!pending && preflightSheet_) {
    preflightSheet_->hide();
    // Deleted later because this can run inside the sheet's own signal: confirmed calls the store,
    // whose change comes back through refresh() to this line.
    preflightSheet_->deleteLater();
  }

  const auto& journal = store_.lastImportJournal();
  if (showImportReportSheet_ && journal) {
    if (!reportSheet_) {
      reportSheet_ = new ApplePhotoImportReportSheet(*journal, store_.canStartImport(), this);
      connect(reportSheet_, &ApplePhotoImportReportSheet::retryFailed, this, [this] { store_.retryFailedImports(); });
      connect(reportSheet_, &ApplePhotoImportReportSheet::flushIndex, this, [this] { store_.flushPendingIndex(); });
      connect(reportSheet_, &ApplePhotoImportReportSheet::rescanLibrary, this, [this] { store_.scanPhotoLibrary(); });
      connect(reportSheet_, &ApplePhotoImportReportSheet::revealPath, this, [this](const QString& path) { store_.reveal(path); });
      connect(reportSheet_, &QDialog::finished, this, [this] {
        // The wish has to be taken back when the user closes the report, or the next refresh would
        // open it again.
        showImportReportSheet_ = false;
        if (reportSheet_) reportSheet_->deleteLater();
      });
      reportSheet_->open();
    } else {
      // An open report is updated in place, for instance after a retry has replaced the journal,
      // and keeps its window.
      reportSheet_->setJournal(*journal, store_.canStartImport());
    }
  } else if (reportSheet_) {
    // Reached when the report is no longer wanted or the journal is gone, as can happen after
    // flushPendingIndex().
    reportSheet_->hide();
    reportSheet_->deleteLater();
  }
}

// ---- the page from the store

void NativeApplePhotosView::rebuildGroupCards() {
  // A card's own click can lead here while its handler is still running, so cards are deleted
  // later. Hiding and detaching them takes them off the strip at once, before the new ones are
  // added.
  for (ApplePhotoGroupCard* card : cards_) {
    card->hide();
    card->setParent(nullptr);
    card->deleteLater();
  }
  cards_.clear();
  while (QLayoutItem* item = groupLayout_->takeAt(0)) delete item;
  const auto& groups = groupMode_ == ApplePhotoGroupMode::Month ? store_.monthGroups() : store_.folderGroups();
  const QUrl base = store_.baseUrl();
  const auto thumbnailUrl = [base](const QString& path) {
    return ServiceHttp::endpoint(base, QStringLiteral("api/thumbnail"),
                                 {{QStringLiteral("path"), path}, {QStringLiteral("size"), QString::number(ApplePhotoGroupCard::kThumbnailSize)}});
  };
  for (const ApplePhotoGroup& group : groups) {
    auto* card = new ApplePhotoGroupCard(group, store_.importCount(group), thumbnailUrl, groupStrip_);
    // The new cards know nothing of the old marks; the open group is marked again by its id.
    card->setSelected(group.id == activeGroupID_);
    connect(card, &ApplePhotoGroupCard::openRequested, this, &NativeApplePhotosView::openGroup);
    connect(card, &ApplePhotoGroupCard::importRequested, this, [this](const QString& id) {
      // The card hands over just an id, and the group is looked up at the moment of the click. If
      // it has gone in the meantime, nothing is imported.
      if (const ApplePhotoGroup* g = store_.group(id, groupMode_)) store_.importGroup(*g);
    });
    groupLayout_->addWidget(card);
    cards_.push_back(card);
  }
  // Keeps the cards to the left. The loop that empties the layout above takes this stretch out
  // again, so stretches do not pile up.
  groupLayout_->addStretch();
}

// Derives the whole page from the store and the view state. It runs on each change of the store,
// including each batch of an import, so costly parts such as the group cards are tied to a
// revision. The reactions to changes come first because they may alter the selection and the panel
// that the rest shows.
void NativeApplePhotosView::refresh() {
  const QLocale l = UiLocale::locale();
  // Reactions to what changed in the store.
  if (store_.skipsRAW() != seenSkipsRAW_) {
    // Remembered before expandGroupPanel() is called, as that can call refresh() again. The inner
    // call then sees no change and does not loop.
    seenSkipsRAW_ = store_.skipsRAW();
    selectedIDs_.clear();
    expandGroupPanel(true);
  }
  // Acts on the start of a scan, not throughout it, so the panel is unfolded once per scan.
  if (store_.isScanning() && !seenScanning_) expandGroupPanel(false);
  seenScanning_ = store_.isScanning();
  if (store_.gridRevision() != seenRevision_) {
    seenRevision_ = store_.gridRevision();
    if (!selectedIDs_.isEmpty()) {
      // The selection keeps only photos still listed.
      QSet<QString> listed;
      // A photo counts as listed if it is in one of up to three lists. With A and B selected, an
      // import that takes A out of them leaves just B selected.
      for (const ApplePhotoItem& item : store_.allItems()) listed.insert(item.filePath);
      for (const ApplePhotoItem& item : store_.items()) listed.insert(item.filePath);
      if (const auto& scoped = store_.handoffScopedItems()) {
        for (const ApplePhotoItem& item : *scoped) listed.insert(item.filePath);
      }
      selectedIDs_.intersect(listed);
    }
  }

  // Header.
  header_->setSubtitle(store_.subtitle());
  const auto importable = store_.allImportCount();
  // An unknown count is treated like zero, so no badge appears until there is a number of at least
  // one.
  header_->setBadge(store_.ready() && importable.value_or(0) >= 1 ? l.toString(*importable) + QStringLiteral(" 张待补") : QString());
  statusText_->setText(store_.statusText());
  if (auto* dot = statusPill_->findChild<ToneLabel*>(QStringLiteral("applePhotos.statusDot"))) {
    // Denied access outranks a finished scan, so the dot is red even when a list is ready.
    dot->setTone(store_.permissionDenied() ? DS::Color::danger : store_.ready() ? DS::Color::success : DS::Color::accent);
  }
  scanButton_->setText(store_.ready() ? QStringLiteral("重新扫描") : QStringLiteral("开始扫描"));
  const QString scanWaits = DSDisabledReason::first({{store_.isScanning(), QStringLiteral("正在扫描系统相册图库")},
                                                     {store_.isImporting(), QStringLiteral("导入进行中，结束后才能重新扫描")}});
  for (DSPillButton* scan : scanButtons_) DSDisabledReason::apply(*scan, scanWaits);

  // Banners.
  const auto& token = store_.activeHandoffToken();
  handoffBanner_->setVisible(token.has_value());
  if (token) {
    handoffBanner_->setToken(*token);
    handoffBanner_->setResolved(store_.isResolvingHandoff(), store_.handoffAcceptedCount(), store_.handoffExcludedSummary());
  }
  permissionBanner_->setVisible(store_.permissionDenied() && store_.ready());
  blockBanner_->setVisible(store_.importBlockReason().has_value());
  if (const auto& block = store_.importBlockReason()) blockBanner_->setReason(*block, !store_.isScanning() && !store_.isImporting());
  // Hidden during an import because showImportReportBanner_ may still be set from the run before,
  // whose figures would stand beside the new progress.
  const bool report = !store_.isImporting() && store_.showImportReportBanner() && store_.lastImportJournal();
  reportBanner_->setVisible(report);
  if (report) reportBanner_->setJournal(*store_.lastImportJournal(), store_.canStartImport());

  // The main region: scanning, a handed-over set, never scanned, the gap, or all synced.
  const bool scoped = store_.handoffScopedItems().has_value();
  // A total above zero is enough, even with no items loaded: ready with 0 items and a total of 40
  // shows the main region with an empty grid. With a total of 0 as well, the page reports
  // everything as synced.
  const bool normal = !store_.isScanning() && !scoped && store_.ready() && (!store_.items().empty() || store_.total() != 0);
  scanningState_->setVisible(store_.isScanning());
  scanningCount_->setText(QStringLiteral("已读取 ") + l.toString(store_.scanCount()) + QStringLiteral(" 张 · 仅读取元数据，不改动原图"));
  main_->setVisible(!store_.isScanning() && (scoped || normal));
  neverScanned_->setVisible(!store_.isScanning() && !scoped && !store_.ready());
  synced_->setVisible(!store_.isScanning() && !scoped && store_.ready() && !normal);
  syncedBody_->setText(QStringLiteral("已收录的 ") + l.toString(store_.localCount()) + QStringLiteral(" 张照片均在系统相册中。"));
  // A handed-over set can be shown before the system album was ever scanned. The hint then offers
  // that scan.
  scopeHint_->setVisible(scoped && !store_.ready());
  hero_->setVisible(normal);
  hero_->refresh(allImportTitle());
  // A folded panel is hidden once its fold has ended, and shown again before it unfolds.
  groupPanel_->setVisible(normal && (!isGroupPanelCollapsed_ || panelAnimation_->state() == QAbstractAnimation::Running));
  // While the page scans or shows a handed-over set, cardsRevision_ is left behind, so the cards
  // are built again when the normal view returns.
  if (normal && store_.gridRevision() != cardsRevision_) {
    cardsRevision_ = store_.gridRevision();
    rebuildGroupCards();
  }
  // Whether an import may start can change without a new revision, so it is passed to existing
  // cards too.
  for (ApplePhotoGroupCard* card : cards_) card->setCanImport(store_.canStartImport());
  const QColor spinnerInk = DS::System::secondaryLabel.current();
  for (DSActivitySpinner* spinner : {analysisSpinner_, noGroupsSpinner_, gridOverlaySpinner_}) spinner->setInk(spinnerInk);
  analysis_->setVisible(store_.isAnalyzingAll());
  analysisText_->setText(QStringLiteral("分析 %1 / %2").arg(l.toString(store_.analysisProgress()), l.toString(store_.total())));
  noGroupsSpinner_->setVisible(store_.isAnalyzingAll());
  noGroupsText_->setText(store_.isAnalyzingAll() ? QStringLiteral("正在按时间和文件夹分组…") : QStringLiteral("暂无可用分组"));
  // The row of cards and its placeholder take turns in the same place.
  groupArea_->setVisible(!cards_.empty());
  noGroups_->setVisible(cards_.empty());

  // Toolbar, grid, footer.
  const std::vector<ApplePhotoItem> visible = visibleItems();
  const std::vector<ApplePhotoItem> selected = selectedItems();
  const ApplePhotoGroup* group = activeGroup();
  ApplePhotoGridToolbar::State bar;
  bar.groupOpen = !activeGroupID_.isEmpty();
  // Falls back to the title kept by openGroup() when the group has vanished while it was open.
  bar.groupTitle = group ? group->title : activeGroupTitle_;
  bar.groupCount = group ? group->count : 0;
  bar.gridCountText = gridCountText();
  bar.selected = static_cast<qint64>(selected.size());
  bar.importable = store_.importCount(selected);
  // Comparing the counts is enough, since selectedItems() is taken from the same visible list.
  bar.allVisibleSelected = !visible.empty() && static_cast<size_t>(bar.selected) == visible.size();
  bar.selectAllEnabled = !visible.empty() && !store_.isImporting();
  toolbar_->setState(bar);

  ApplePhotoGridView::Input input;
  input.items = visible;
  input.selectedIDs = selectedIDs_;
  input.baseURL = store_.baseUrl();
  // Left unset for a handed-over set, which comes before the open group in visibleItems() as well.
  if (!scoped && !activeGroupID_.isEmpty()) input.groupID = activeGroupID_;
  input.itemRevision = store_.gridRevision();
  // Zero when the panel is folded or, as with a handed-over set, not shown at all.
  input.expandedGroupPanelHeight = scoped || isGroupPanelCollapsed_ ? 0 : kGroupPanelHeight;
  // The same conditions as in onLoadMore, and in addition no page may be on its way already.
  input.canLoadMore = !scoped && activeGroupID_.isEmpty() && store_.hasMore() && !store_.isLoadingMore();
  input.canImportSingle = store_.canStartImport();
  input.reduceMotion = Appearance::shared().reduceMotion();
  input.skipsRAW = store_.skipsRAW();
  grid_->applyData(std::move(input));

  progress_->setVisible(store_.isImporting());
  progress_->placeIn(gridHost_->rect());
  // The overlay was created after the banner and would otherwise lie above it.
  progress_->raise();
  progress_->refresh();
  // Over an empty grid: a loading indicator while the list comes, or why nothing shows.
  QString overlay;
  bool loading = false;
  if (visible.empty()) {
    // For the full list, a page on its way or a running analysis also counts as loading. An open
    // group waits for neither, so there just isLoading() matters.
    if (store_.isLoading() || (activeGroupID_.isEmpty() && (store_.isLoadingMore() || store_.isAnalyzingAll()))) {
      overlay = QStringLiteral("正在读取缺口…");
      loading = true;
    } else if (store_.skipsRAW()) {
      overlay = QStringLiteral("当前范围没有可显示的非 RAW 照片");
    }
  }
  // If neither case applied the text is empty, and the overlay is hidden below.
  gridOverlayText_->setText(overlay);
  gridOverlaySpinner_->setVisible(loading);
  gridOverlay_->setVisible(!overlay.isEmpty());

  ApplePhotoImportFooter::Context context;
  context.selectedItems = selected;
  // The id is passed even if the group itself is gone, so the footer can tell a vanished group
  // from none being open.
  if (!activeGroupID_.isEmpty()) context.activeGroupID = activeGroupID_;
  if (group) context.activeGroup = *group;
  context.visibleTotal = visibleTotal();
  context.gridCountText = bar.gridCountText;
  context.allImportTitle = allImportTitle();
  footer_->refresh(std::move(context));

  // Comes last, so that a dialog opens over a page that is already up to date.
  syncSheets();
}
