/*
 * Builds the burst page: a header, a banner row and a stack with one page per content state, with
 * a toast and an open-with wheel above them. The store holds groups, kept paths and trash state,
 * and its signals lead to refresh(), which derives the header, banners, stack page, table input
 * and toast again. Actions from the table, the pro view and the browse keys go back to the store
 * or the pro session. A pending trash request, or pro mode with groups, makes an incoming handoff
 * ask first; both also stop the browse keys, as an open preview does.
 */
#include "NativeBurstsView.h"

#include "launcher/NativeAppLauncherStore.h"
#include "launcher/NativeAppWheelOverlay.h"

#include "BurstFramePreviewSheet.h"
#include "BurstProCullingSession.h"
#include "BurstProCullingView.h"
#include "BurstProLabels.h"
#include "BurstShortcutConditions.h"
#include "BurstsQARequests.h"
#include "NativeBurstsProStore.h"
#include "NativeBurstsStore.h"
#include "NativeBurstsTableView.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeEngine.h"
#include "core/NotificationHub.h"
#include "core/WorkspaceRegistry.h"
#include "design/Appearance.h"
#include "design/ColdCacheStatusBanner.h"
#include "design/DSActivitySpinner.h"
#include "design/DSBottomSlide.h"
#include "design/DS.h"
#include "design/DSConfirmBox.h"
#include "design/DSDisabledReason.h"
#include "design/DSPillButton.h"
#include "design/DSSegmentedControl.h"
#include "design/DSSurface.h"
#include "design/NativeOpenPanelHelper.h"
#include "design/NativePageHeader.h"
#include "design/SymbolRegistry.h"
#include "gallery/HandoffScopeBanner.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NextStepHandoffMenu.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString kSubtitle = QStringLiteral("按快门节奏、同机位焦段与画面相似度精准聚合连拍，自动剔除非连拍单张");

// A card drawn with one of the design system's surfaces.
class SurfaceCard : public QWidget {
 public:
  SurfaceCard(DSSurface surface, QWidget* parent = nullptr) : QWidget(parent), surface_(surface) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The surface is painted one pixel inside the widget, which leaves room for outline pixels
    // that would otherwise be clipped at its edge.
    surface_.paint(p, QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  DSSurface surface_;
};

QLabel* label(const QString& text, const QFont& font, QWidget* parent, bool secondary = false) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  // In the appearance in force, also after a switch while the program runs.
  if (secondary) BurstProLabels::setColor(l, DS::System::secondaryLabel);
  return l;
}

// Centres a card at most the content width wide, inset by the page's margins.
QWidget* centred(QWidget* card, QWidget* parent, qreal top = DS::Layout::pageV) {
  auto* host = new QWidget(parent);
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(int(DS::Layout::pageH), int(top), int(DS::Layout::pageH), int(DS::Layout::pageV));
  card->setMaximumWidth(int(DS::Layout::maxContentWidth));
  row->addWidget(card);
  return host;
}

// A state's card at the top of a vertical scroll view, so a short window scrolls to what does
// not fit (an error's message and "重试") instead of cutting it off.
QWidget* scrolledState(QWidget* card) {
  // Made without a parent: the stacked widget takes ownership when the page is added to it.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the content follow the viewport's width, so the card can widen up to its maximum and
  // word-wrapped text breaks at the visible edge.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(centred(card, content));
  // The stretch takes up spare height, which keeps the card at the top instead of letting it grow.
  col->addStretch();
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

NativeBurstsStore& NativeBurstsView::storeOf(WorkspaceContext& context) {
  return context.store<NativeBurstsStore>([&context] { return new NativeBurstsStore(context.engine.baseURL()); });
}

// Building the page asks for the store with a factory at hand. The index callback asks for an
// existing store instead and does nothing when it gets null, so an index change does not create
// one.
void NativeBurstsView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::bursts,
      {.build = [](WorkspaceContext& c) -> QWidget* {
         return new NativeBurstsView(storeOf(c), [] { NotificationHub::shared().post(Notifications::RefreshGallery); });
       },
       .indexChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::IndexChange& change) {
             // The service lists "bursts" among the domains when the groups may differ.
             if (auto* store = c.existingStore<NativeBurstsStore>()) {
               // The callback captures this pointer by value, so it does not refer to the local
               // parameter after the function has returned.
               NativeGalleryStore* gallery = &c.gallery;
               store->indexChanged(change.inFront, change.touches(QStringLiteral("bursts")),
                                   [gallery] { gallery->reload(); });
             }
           }});
}

// Creates the children and their connections and runs refresh() last, because that reads the pro
// session, the stack, the table and the toast.
NativeBurstsView::NativeBurstsView(NativeBurstsStore& store, std::function<void()> onRefreshGallery, QWidget* parent)
    : QWidget(parent),
      store_(store),
      onRefreshGallery_(std::move(onRefreshGallery)),
      browseKeys_(BurstKeyFilter::browseKeys(), this) {
  setObjectName(QStringLiteral("bursts.page"));
  header_ = new NativePageHeader(QStringLiteral("square.stack.3d.forward.dottedline"), QStringLiteral("连拍选片"), kSubtitle,
                                 {}, this);
  handoffMenu_ = new NextStepHandoffMenu(HandoffSource::burstKeptSet, QStringLiteral("连拍保留集合"),
                                         [this] {
                                           // Reads the store when called, so the list follows the
                                           // kept paths of that moment rather than those at
                                           // construction.
                                           QStringList paths;
                                           for (const auto& g : store_.groups()) {
                                             for (const auto& p : store_.keptPaths(g)) paths << p;
                                           }
                                           return paths;
                                         },
                                         true, this, 29);
  folderButton_ = DSPillButton::secondary(QStringLiteral("选择文件夹分析…"), this, 29);
  folderButton_->setSymbol(QStringLiteral("folder"));
  refreshButton_ = DSPillButton::primary(QStringLiteral("刷新"), this, 29);
  refreshButton_->setSymbol(QStringLiteral("arrow.clockwise"));

  proStore_ = new NativeBurstsProStore(store_, this);
  proSession_ = new BurstProCullingSession(nullptr, this);
  QVariantList modes;
  // Modes travel as plain integers inside the variants. refresh() has to pass the selection in the
  // same form for it to match a segment.
  for (auto mode : BurstWorkspaceModes::allCases()) modes << QVariant::fromValue(int(mode));
  modeSwitch_ = new DSSegmentedControl(
      modes, [](const QVariant& v) { return BurstWorkspaceModes::title(BurstWorkspaceMode(v.toInt())); }, this);
  modeSwitch_->setControlHeight(29);
  modeSwitch_->setEqualWidth(false);
  modeSwitch_->setAccentSelection(true);
  modeSwitch_->setAccessibilityLabel(QStringLiteral("连拍工作模式"));
  modeSwitch_->setFocusPolicy(Qt::NoFocus);
  connect(modeSwitch_, &DSSegmentedControl::selectionChanged, this, [this](const QVariant& v) {
    // No group or focused path is given here, unlike a request from a table row, which names its
    // group.
    if (BurstWorkspaceMode(v.toInt()) == BurstWorkspaceMode::pro) {
      enterPro(std::nullopt, std::nullopt);
    } else {
      wheel_->dismiss(false);
      proSession_->exitToBrowse();
    }
  });
  header_->addTrailing(modeSwitch_);
  // An initializer list needs one element type, so the buttons are cast to their common base.
  for (QPushButton* b : {static_cast<QPushButton*>(handoffMenu_), static_cast<QPushButton*>(folderButton_),
                         static_cast<QPushButton*>(refreshButton_)}) {
    b->setFocusPolicy(Qt::NoFocus);
    header_->addTrailing(b);
  }
  connect(folderButton_, &QPushButton::clicked, this, &NativeBurstsView::chooseBurstFolder);
  // This button drops a handoff scope before it loads, while the cache banner's refresh below
  // keeps the scope. Both force the load.
  connect(refreshButton_, &QPushButton::clicked, this, [this] { loadLibrary(true, true); });

  cacheBanner_ = new ColdCacheStatusBanner(this);
  connect(cacheBanner_, &ColdCacheStatusBanner::refreshRequested, this, [this] { loadLibrary(true, false); });
  // The banners are as wide as the cards below at most, centred like them (a row centres
  // what it cannot widen).
  bannerRow_ = new QWidget(this);
  auto* bannerRowLayout = new QHBoxLayout(bannerRow_);
  bannerRowLayout->setContentsMargins(0, 0, 0, 0);
  bannerHost_ = new QWidget(bannerRow_);
  // The layout inside takes one page margin on each side. Adding both to the maximum leaves a
  // banner exactly as wide as a card can be.
  bannerHost_->setMaximumWidth(int(DS::Layout::maxContentWidth + 2 * DS::Layout::pageH));
  bannerRowLayout->addWidget(bannerHost_);
  auto* banners = new QVBoxLayout(bannerHost_);
  banners->setContentsMargins(int(DS::Layout::pageH), 0, int(DS::Layout::pageH), 0);
  banners->setSpacing(8);
  banners->addWidget(cacheBanner_);

  // refresh() uses the Content value as the page index, so pages must be added in the order of
  // that enum: loading, error, list, empty, pro. A new page in between shifts the ones after it.
  stack_ = new QStackedWidget(this);
  // Loading.
  {
    auto* card = new SurfaceCard(DSSurface::heroCard(16));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(10);
    loadingSpinner_ = new DSActivitySpinner(14, DS::Color::accent, card);
    loadingSpinner_->setObjectName(QStringLiteral("bursts.loadingSpinner"));
    row->addWidget(loadingSpinner_);
    row->addWidget(label(QStringLiteral("正在按时间间隔聚合连拍序列…"), DS::Font::system(12.5, QFont::Medium), card, true));
    row->addStretch();
    stack_->addWidget(scrolledState(card));
  }
  // Error.
  {
    DSPillButton* retry = nullptr;
    // Fills errorMessage_, which refresh() later sets from the store, and the retry button, which
    // must exist before the connection below.
    auto* page = makeStateCard(QStringLiteral("exclamationmark.triangle"), QString(), QString(), &errorMessage_, &retry);
    connect(retry, &QPushButton::clicked, this, [this] { store_.loadLibraryBursts(false); });
    stack_->addWidget(page);
  }
  // List.
  {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    summary_ = makeSummary();
    QWidget* summaryHost = centred(summary_, page, 14);
    // Replaces the margins from centred(), which put a page margin at the bottom. With 0 there,
    // the column's spacing of 10 alone separates the summary from the table.
    summaryHost->layout()->setContentsMargins(int(DS::Layout::pageH), 14, int(DS::Layout::pageH), 0);
    col->addWidget(summaryHost);
    table_ = new NativeBurstsTableView(store_, page);
    col->addWidget(table_, 1);
    // The keyboard comes to the list when the page comes on screen.
    setFocusProxy(table_);
    stack_->addWidget(page);
  }
  // Empty.
  stack_->addWidget(makeStateCard(QStringLiteral("square.stack.3d.forward.dottedline"), QStringLiteral("暂未发现高速连拍组"),
                                  QStringLiteral("也可以点击右上角「选择文件夹分析…」，直接导入相机卡目录进行连拍挑片。"),
                                  nullptr, nullptr));
  // Pro culling.
  proView_ = new BurstProCullingView(store_, *proStore_, *proSession_);
  proView_->onRequestTrash = [this](const BurstSequenceGroup& group) { requestTrash(group); };
  proView_->onExitToBrowse = [this] { proSession_->exitToBrowse(); };
  stack_->addWidget(proView_);
  // The mode decides both which page is on top and whether the browse keys listen, so both are
  // worked out again.
  connect(proSession_, &BurstProCullingSession::modeChanged, this, [this] {
    refresh();
    syncBrowseKeyMonitor();
  });
  connect(&BurstShortcutConditions::shared(), &BurstShortcutConditions::changed, this,
          &NativeBurstsView::syncBrowseKeyMonitor);
  NotificationHub::shared().observe(BurstsQARequests::proModeRequested, this, [this](const QVariantMap& info) {
    if (info.value(QStringLiteral("mode")).toString() != QLatin1String("pro")) {
      proSession_->exitToBrowse();
      return;
    }
    // The QA library's portrait burst when there is one, so the portrait aid has a face.
    std::optional<BurstSequenceGroup> preferred;
    // The loop does not stop at a match, so the last matching group wins. Without one the value
    // stays empty and pro mode is entered without a group.
    for (const auto& g : store_.groups()) {
      if (g.id.contains(QLatin1String("/Portrait/"))) preferred = g;
    }
    // A page already in pro mode keeps its current group; the aids and the layout below are still
    // applied.
    if (proSession_->mode() != BurstWorkspaceMode::pro) enterPro(preferred, std::nullopt);
    proSession_->setShowPreviewExposureAssist(true);
    proSession_->setShowPortraitVisionAssist(true);
    const auto layout = BurstProLayoutModes::fromRawValue(info.value(QStringLiteral("layout")).toString());
    // The layout is set when the raw value names a known one and a group is active. Otherwise the
    // present layout stays.
    if (const auto* group = proView_->activeGroup(); layout && group) proSession_->setLayout(*layout, *group);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(bannerRow_);
  layout->addWidget(stack_, 1);

  // The toast is a child of the page but in none of its layouts; its place comes from
  // toastRestingRect() through the slide.
  toast_ = new SurfaceCard(DSSurface::glassCapsule(std::nullopt, false), this);
  auto* toastRow = new QHBoxLayout(toast_);
  toastRow->setContentsMargins(16, 9, 16, 9);
  toastRow->setSpacing(10);
  auto* toastIcon = new QLabel(toast_);
  // The pixmap is made inside the callback so the colour and the pixel ratio are read each time it
  // runs, not once here.
  BurstProLabels::follow(toastIcon, [this, toastIcon] {
    toastIcon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("checkmark.circle.fill"), 13, DS::Color::success.current(),
                                                devicePixelRatioF()));
  });
  toastLabel_ = label(QString(), DS::Font::system(12, QFont::Medium), toast_);
  undo_ = DSPillButton::primary(QStringLiteral("撤销恢复"), toast_, 24);
  undo_->setFocusPolicy(Qt::NoFocus);
  toastRow->addWidget(toastIcon);
  toastRow->addWidget(toastLabel_);
  toastRow->addWidget(undo_);
  toast_->hide();
  // The toast rises in from the bottom edge with a fade and leaves the same way.
  toastSlide_ = new DSBottomSlide(*toast_, [this] { return toastRestingRect(); }, DSAnimation::spring(0.3, 0.85));
  connect(undo_, &QPushButton::clicked, this, [this] { store_.undoLastTrash(onRefreshGallery_); });

  // The table's requests.
  table_->onSaveScrollY = [](qreal) {};
  table_->onToggleExpandGroup = [this](const QString& id) {
    // remove() returns false when the id was not in the set, and then it is added. One call
    // therefore toggles the group.
    if (!expanded_.remove(id)) expanded_.insert(id);
    refreshTable();
  };
  // The page's copy of the focus serves the browse keys and the table; the session gets its own.
  // Both are set before the table refresh, which passes the focused path on to the cells.
  table_->onFocusFrame = [this](const BurstSequenceGroup& g, const BurstFrameItem& f) {
    setFocus(g, f);
    proSession_->setLastBrowseAnchorGroupID(g.id);
    proSession_->setFocusedPath(f.filePath);
    refreshTable();
  };
  table_->onActionPanel = [this](const BurstSequenceGroup& g, const BurstFrameItem& f, const QRect& r) {
    presentActionPanel(g, f, r);
  };
  table_->onPreview = [this](const BurstSequenceGroup& g, const BurstFrameItem& f) { openPreview(g.id, f.filePath); };
  table_->onToggleKeep = [this](const BurstSequenceGroup& g, const BurstFrameItem& f) { store_.toggleKeep(g.id, f.filePath); };
  table_->onKeepRecommended = [this](const BurstSequenceGroup& g) { store_.keepOnlyRecommended(g); };
  table_->onKeepAll = [this](const BurstSequenceGroup& g) { store_.keepAll(g); };
  table_->onClearKeep = [this](const BurstSequenceGroup& g) { store_.clearKeep(g); };
  table_->onRequestTrash = [this](const BurstSequenceGroup& g) { requestTrash(g); };
  table_->onEnterPro = [this](const BurstSequenceGroup& g) { enterPro(g, focusedPath_); };
  table_->setProAvailable(true);
  table_->onReveal = [this](const QString& path) { store_.revealInFileManager(path); };

  // The open-with wheel over the whole page; its card opens photos through the launcher.
  wheel_ = new NativeAppWheelOverlay(this);
  wheel_->onLaunch = [this](const NativeLauncherApp& app, const NativeAppWheelOverlay::Photo& photo) {
    launchWithApp(app, photo.filePath);
  };
  wheel_->onReveal = [this](const NativeAppWheelOverlay::Photo& photo) { store_.revealInFileManager(photo.filePath); };
  wheel_->onFeedback = [this](NativeAppWheelOverlay::Feedback, const QString& text) { store_.showToast(text); };

  // Ids of groups that are gone leave the expanded set: {A, B} with groups B and C becomes {B}.
  // This comes before refresh(), which hands the set to the table.
  connect(&store_, &NativeBurstsStore::groupsChanged, this, [this] {
    QSet<QString> ids;
    for (const auto& g : store_.groups()) ids.insert(g.id);
    expanded_.intersect(ids);
    refresh();
  });
  connect(&store_, &NativeBurstsStore::keptPathsChanged, this, [this] { refresh(); });
  connect(&store_, &NativeBurstsStore::stateChanged, this, [this] { refresh(); });
  connect(&store_, &NativeBurstsStore::toastChanged, this, &NativeBurstsView::refreshToast);
  // Handles a handoff that arrives while the page exists. One that was already waiting is picked
  // up in showEvent().
  connect(&CrossModuleHandoffCoordinator::shared(), &CrossModuleHandoffCoordinator::activeHandoffsChanged, this,
          &NativeBurstsView::handleIncomingHandoffIfNeeded);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  refresh();
}

// A non-null messageOut also selects the error look: a smaller icon in the accent colour and less
// vertical padding. Empty titles and captions get no label. The labels and the button handed back
// belong to the card, so the caller must not delete them.
QWidget* NativeBurstsView::makeStateCard(const QString& symbol, const QString& title, const QString& caption,
                                         QLabel** messageOut, DSPillButton** buttonOut) {
  auto* card = new SurfaceCard(DSSurface::card(18, false));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(20, messageOut ? 52 : 60, 20, messageOut ? 52 : 60);
  col->setSpacing(12);
  auto* icon = new QLabel(card);
  icon->setAlignment(Qt::AlignCenter);
  const bool error = messageOut != nullptr;
  // The captures are by value because the callback can run again long after this function has
  // returned.
  BurstProLabels::follow(icon, [this, icon, symbol, error] {
    icon->setPixmap(SymbolRegistry::pixmap(symbol, error ? 30 : 34,
                                           error ? DS::Color::accent.current() : DS::System::secondaryLabel.current(),
                                           devicePixelRatioF()));
  });
  col->addWidget(icon);
  if (!title.isEmpty()) {
    auto* t = label(title, DS::Font::sectionTitle(), card);
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
  }
  if (!caption.isEmpty()) {
    auto* c = label(caption, DS::Font::caption(), card, true);
    c->setAlignment(Qt::AlignCenter);
    c->setWordWrap(true);
    col->addWidget(c);
  }
  if (messageOut) {
    *messageOut = label(QString(), DS::Font::body(), card, true);
    (*messageOut)->setAlignment(Qt::AlignCenter);
    (*messageOut)->setWordWrap(true);
    col->addWidget(*messageOut);
  }
  if (buttonOut) {
    *buttonOut = DSPillButton::primary(QStringLiteral("重试"), card, 30);
    (*buttonOut)->setFocusPolicy(Qt::NoFocus);
    col->addWidget(*buttonOut, 0, Qt::AlignCenter);
  }
  return scrolledState(card);
}

QWidget* NativeBurstsView::makeSummary() {
  auto* card = new SurfaceCard(DSSurface::scrollHeroCard(16));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(20, 16, 20, 16);
  row->setSpacing(24);
  // Adds one caption-and-number column and stores the number's label through the pointer. The
  // label starts empty, and refresh() writes the count into it.
  auto column = [&](const QString& caption, QLabel** value, bool accent, const QString& name) {
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel* captionLabel = label(caption, DS::Font::system(10.5), card, true);
    captionLabel->setObjectName(name + QStringLiteral("Caption"));
    col->addWidget(captionLabel);
    *value = label(QString(), DS::Font::system(22, QFont::DemiBold, DS::Font::Design::Rounded), card);
    (*value)->setObjectName(name);
    if (accent) BurstProLabels::setColor(*value, DS::Color::accent);
    col->addWidget(*value);
    row->addLayout(col);
  };
  column(QStringLiteral("连拍序列"), &groupCount_, true, QStringLiteral("bursts.summary.groups"));
  auto* rule = new QFrame(card);
  rule->setFixedSize(1, 34);
  BurstProLabels::follow(rule, [rule] {
    // The ARGB form of the name keeps the colour's alpha, which the plain RGB form would drop.
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(DS::Color::hairline.current().name(QColor::HexArgb)));
  });
  row->addWidget(rule);
  column(QStringLiteral("涵盖照片"), &frameCount_, false, QStringLiteral("bursts.summary.frames"));
  row->addStretch();
  auto* tips = new QVBoxLayout;
  tips->setSpacing(2);
  auto* first = label(QStringLiteral("单击卡片打开动作面板 · 点右上角勾选保留 · 空格或双击预览"), DS::Font::system(11, QFont::DemiBold), card);
  auto* second = label(QStringLiteral("预览内支持 ← / → 切换上下张与勾选保留，清理仅移入回收站"), DS::Font::system(10.5), card, true);
  first->setAlignment(Qt::AlignRight);
  second->setAlignment(Qt::AlignRight);
  tips->addWidget(first);
  tips->addWidget(second);
  measuring_ = label(QString(), DS::Font::system(10.5, QFont::Medium), card);
  measuring_->setObjectName(QStringLiteral("bursts.measuring"));
  measuring_->setAlignment(Qt::AlignRight);
  BurstProLabels::setColor(measuring_, DS::Color::accent);
  // Hidden until refresh() finds a measuring text in the store.
  measuring_->hide();
  tips->addWidget(measuring_);
  row->addLayout(tips);
  return card;
}

// The order of the tests matters. Groups already present win over loading and errors, so a reload
// over three groups keeps showing the list, while the same reload with none shows the loading
// card. Pro mode without groups falls through to the other states.
NativeBurstsView::Content NativeBurstsView::content() const {
  const bool hasGroups = !store_.groups().empty();
  if (proSession_->mode() == BurstWorkspaceMode::pro && hasGroups) return Content::Pro;
  if (store_.isLoading() && !hasGroups) return Content::Loading;
  if (store_.errorMessage() && !hasGroups) return Content::Error;
  return hasGroups ? Content::List : Content::Empty;
}

// Derives the whole page from the store and the session and keeps no record of what changed. It
// can therefore be called after any signal and as often as needed.
void NativeBurstsView::refresh() {
  const bool hasGroups = !store_.groups().empty();
  header_->setSubtitle(store_.activeFolderPath() ? QStringLiteral("当前文件夹：") + *store_.activeFolderPath() : kSubtitle);
  header_->setBadge(hasGroups ? QStringLiteral("%1 组").arg(store_.groups().size()) : QString());
  handoffMenu_->setVisible(hasGroups);
  modeSwitch_->setVisible(hasGroups);
  // The mode can also change without the switch, for instance through a table row or a handoff, so
  // the switch is set from the session here.
  modeSwitch_->setSelection(QVariant::fromValue(int(proSession_->mode())));
  qint64 keptCount = 0;
  for (const auto& g : store_.groups()) keptCount += store_.keptPaths(g).size();
  handoffMenu_->setCount(keptCount);
  const QString waiting = DSDisabledReason::first({{store_.isCleaning(), QStringLiteral("正在移入回收站，完成后再操作")},
                                                   {store_.isLoading(), QStringLiteral("正在分析连拍")}});
  DSDisabledReason::apply(*folderButton_, waiting);
  DSDisabledReason::apply(*refreshButton_, waiting);
  // Just the wording depends on the scope: the click runs the same forced library load, which also
  // clears a handoff.
  refreshButton_->setText(store_.activeFolderPath() || store_.activeHandoffToken() ? QStringLiteral("回到图库连拍")
                                                                                     : QStringLiteral("刷新"));

  cacheBanner_->setInputs({store_.cachedRevision(), store_.liveDBRevision(), store_.isValidatingCache(), true});
  if (store_.activeHandoffToken()) {
    // The banner is created for the first handoff and then kept. Later handoffs update it, and it
    // is hidden while there is none.
    if (!handoffBanner_) {
      handoffBanner_ = new HandoffScopeBanner(*store_.activeHandoffToken(), QStringLiteral("查看全部连拍"), bannerHost_);
      bannerHost_->layout()->addWidget(handoffBanner_);
      connect(handoffBanner_, &HandoffScopeBanner::exitRequested, this, [this] { store_.clearHandoffScope(true); });
    }
    handoffBanner_->setToken(*store_.activeHandoffToken());
    handoffBanner_->setResolved(store_.isResolvingHandoff(), store_.handoffAcceptedCount(), store_.handoffExcludedSummary());
    handoffBanner_->show();
  } else if (handoffBanner_) {
    handoffBanner_->hide();
  }
  // isVisibleTo() tells whether a banner would show if the page did. isVisible() would be false
  // for both while the page itself is hidden, and the margin would be wrong.
  const bool anyBanner = cacheBanner_->isVisibleTo(this) || (handoffBanner_ && handoffBanner_->isVisibleTo(this));
  bannerHost_->layout()->setContentsMargins(int(DS::Layout::pageH), anyBanner ? 8 : 0, int(DS::Layout::pageH), 0);

  const Content c = content();
  stack_->setCurrentIndex(int(c));
  if (errorMessage_) errorMessage_->setText(store_.errorMessage().value_or(QString()));
  if (groupCount_) groupCount_->setText(QStringLiteral("%1 组").arg(store_.groups().size()));
  if (frameCount_) frameCount_->setText(QStringLiteral("%1 张").arg(store_.totalFrameCount()));
  if (measuring_) {
    const auto text = store_.measuringText();
    measuring_->setText(text.value_or(QString()));
    measuring_->setVisible(text.has_value());
  }
  refreshTable();
  refreshToast();
}

void NativeBurstsView::refreshTable(bool forceReload) {
  // Moving to the Trash is offered when the store is idle and its groups are neither a stale cache
  // nor still being validated.
  const bool canTrash = !store_.isLoading() && !store_.isCleaning() && !store_.isShowingStaleCache() &&
                        !store_.isValidatingCache();
  // The values are in the order of the fields of the table's Input. Frequent calls are cheap
  // because apply() compares them with the previous input.
  table_->apply({store_.groupsRevision(), expanded_, canTrash, focusedPath_}, forceReload);
}

// The label keeps its text while the toast leaves, so whether the toast has entered decides if
// there is a text to report.
QString NativeBurstsView::toastText() const { return toastSlide_->isEntered() ? toastLabel_->text() : QString(); }

// isHidden() reads the button's own flag, so the answer does not depend on whether the page is on
// screen.
bool NativeBurstsView::isUndoOffered() const { return toastSlide_->isEntered() && !undo_->isHidden(); }

void NativeBurstsView::refreshToast() {
  const auto& message = store_.toastMessage();
  if (!message) {
    // The last text stays on the toast while it leaves.
    toastSlide_->leave();
    return;
  }
  toastLabel_->setText(*message);
  // Undo is shown when the store has a last trash batch, and disabled while the store is cleaning
  // or loading.
  undo_->setVisible(store_.lastTrashBatchID().has_value());
  undo_->setEnabled(!store_.isCleaning() && !store_.isLoading());
  toastSlide_->enter();
}

// Centred, 18 above the bottom edge. In an 800 by 600 page a 300 by 44 toast lies at x 250, y 538.
// A page 320 wide limits it to 280, which leaves 20 on each side.
QRect NativeBurstsView::toastRestingRect() const {
  const QSize hint = toast_->sizeHint();
  const int w = std::min(hint.width(), width() - 40);
  return QRect((width() - w) / 2, height() - 18 - hint.height(), w, hint.height());
}

void NativeBurstsView::layoutToast() { toastSlide_->place(); }

// The wheel and the toast are in no layout, so their geometry has to follow the page by hand.
void NativeBurstsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  wheel_->setGeometry(rect());
  layoutToast();
}

void NativeBurstsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}

// Records the focused photo for the table and the browse keys. It does not move the keyboard
// focus.
void NativeBurstsView::setFocus(const BurstSequenceGroup& group, const BurstFrameItem& frame) {
  focusedGroupID_ = group.id;
  focusedPath_ = frame.filePath;
}

void NativeBurstsView::loadLibrary(bool force, bool clearHandoff) {
  wheel_->dismiss(false);
  // The scope goes before the load starts, so the load does not run under the old handoff.
  if (clearHandoff) store_.clearHandoffScope(false);
  store_.loadLibraryBursts(force, onRefreshGallery_);
}

void NativeBurstsView::enterPro(const std::optional<BurstSequenceGroup>& group, const std::optional<QString>& focused) {
  wheel_->dismiss(false);
  proSession_->enterPro(*proStore_, group, focused);
}

void NativeBurstsView::openPreview(const QString& groupID, const QString& framePath) {
  wheel_->dismiss(false);
  // An open sheet is closed before preview_ takes the new one, so one preview at most is tracked.
  if (preview_) preview_->close();
  auto* sheet = new BurstFramePreviewSheet(store_, groupID, framePath, this);
  preview_ = sheet;
  preview_->setWindowModality(Qt::WindowModal);
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    // The sheet still exists while it finishes (it goes on close): it no longer counts.
    if (preview_ == sheet) preview_ = nullptr;
    syncBrowseKeyMonitor();
    // A trash request may still be waiting for its answer, and then the pro view stays marked as
    // covered by a dialog.
    proView_->setHasModalPresented(pendingTrash_.has_value());
  });
  proView_->setHasModalPresented(true);
  syncBrowseKeyMonitor();
  preview_->show();
  // The key test asks whether the sheet is visible, so it has to run again after show() for the
  // preview to stop the browse keys.
  syncBrowseKeyMonitor();
}

// The wheel opens at once when applications are already loaded; otherwise they are loaded first
// and the wheel follows.
void NativeBurstsView::presentActionPanel(const BurstSequenceGroup&, const BurstFrameItem& frame, const QRect& screenRect) {
  refreshTable();
  if (!NativeAppLauncherStore::shared().apps().empty()) {
    presentWheel(frame, screenRect);
    return;
  }
  loadAppsThenPresent(frame, screenRect);
}

// The frame and the rectangle are taken by value because the coroutine goes on after the caller's
// references may have ended.
QCoro::Task<> NativeBurstsView::loadAppsThenPresent(BurstFrameItem frame, QRect screenRect) {
  QPointer<NativeBurstsView> self(this);
  co_await NativeAppLauncherStore::shared().load();
  // The page can be destroyed during the wait, so this check must come before any member is used.
  if (!self) co_return;
  if (NativeAppLauncherStore::shared().apps().empty()) {
    store_.showToast(QStringLiteral("正在加载常用修图应用，请稍后再试。"));
    co_return;
  }
  presentWheel(frame, screenRect);
}

// screenRect is in global coordinates and is mapped into the wheel, which covers the whole page.
void NativeBurstsView::presentWheel(const BurstFrameItem& frame, const QRect& screenRect) {
  // The frame it already shows: a second click closes the wheel.
  if (wheel_->presentedStackID() == frame.filePath) {
    wheel_->dismiss(true);
    return;
  }
  wheel_->setGeometry(rect());
  const QSizeF area = wheel_->size();
  // The fallback is a 174 by 128 rectangle in the middle, 87 and 64 being its halves. In a 1000 by
  // 700 page it starts at 413, 286.
  QRectF anchor(QPointF(area.width() / 2 - 87, area.height() / 2 - 64), QSizeF(174, 128));
  if (window()) {
    if (screenRect.width() > 10 && screenRect.height() > 10) {
      anchor = QRectF(wheel_->mapFromGlobal(screenRect.topLeft()), QSizeF(screenRect.size()));
    } else {
      // Tiles that give no usable rectangle: at the pointer, kept clear of the edges.
      const QPointF at = wheel_->mapFromGlobal(QCursor::pos());
      // std::clamp is undefined when the upper bound is below the lower one. A page 180 wide has
      // bounds 96 and 84, and this version then returns 96.
      const auto clamp = [](qreal v, qreal low, qreal high) { return high < low ? low : std::clamp(v, low, high); };
      // With half sizes of 87 and 64, limits of 96 and 72 keep the rectangle at least 9 from the
      // sides and 8 from the top and bottom, if the page has room.
      const QPointF centre(clamp(at.x(), 96, area.width() - 96), clamp(at.y(), 72, area.height() - 72));
      anchor = QRectF(centre - QPointF(87, 64), QSizeF(174, 128));
    }
  }
  wheel_->present(anchor, {frame.filePath, frame.filePath, frame.displayName()}, NativeAppLauncherStore::shared().apps());
}

// The arguments are copies for the same reason as in loadAppsThenPresent(). A successful launch
// stays silent, and a failed one shows a toast if the page still exists.
QCoro::Task<> NativeBurstsView::launchWithApp(NativeLauncherApp app, QString path) {
  QPointer<NativeBurstsView> self(this);
  const bool opened = co_await NativeAppLauncherStore::shared().launch(app, path);
  if (!self || opened) co_return;
  store_.showToast(QStringLiteral("无法用 ") + app.name + QStringLiteral(" 打开这张照片。"));
}

// Reads pendingTrash_, so requestTrash() must store the group before it builds the box. With 3 of
// 10 frames kept the text names 3 and 7; with none kept it says that the whole group goes.
QString NativeBurstsView::trashConfirmationText() const {
  if (!pendingTrash_) return {};
  const auto kept = store_.keptPaths(*pendingTrash_).size();
  const auto total = pendingTrash_->frames.size();
  if (kept > 0) return QStringLiteral("这组保留 %1 张，其余 %2 张将移入回收站。").arg(kept).arg(qint64(total) - kept);
  return QStringLiteral("这组保留 0 张。确认后，整组 %1 张都会移入回收站。").arg(total);
}

void NativeBurstsView::requestTrash(const BurstSequenceGroup& group) {
  wheel_->dismiss(false);
  // The group is stored as a copy, so the answer applies to what was asked about even if the
  // store's groups change meanwhile. While it is set, the browse keys stay off and an incoming
  // handoff asks first.
  pendingTrash_ = group;
  syncBrowseKeyMonitor();
  proView_->setHasModalPresented(true);
  // Without dialogs the request stays pending until confirmTrash() is called directly.
  if (!showsDialogs_) return;
  QMessageBox* box = DSConfirmBox::make({.title = QStringLiteral("确认移入回收站？"),
                                         .detail = trashConfirmationText(),
                                         .action = QStringLiteral("移入回收站"),
                                         .actionRole = QMessageBox::DestructiveRole,
                                         .icon = QMessageBox::Warning},
                                        this);
  // The cancelling button is the default, so pressing Return by reflex does not move photos.
  box->setDefaultButton(qobject_cast<QPushButton*>(box->escapeButton()));
  // finished comes however the box closes, so the pending group is cleared on a cancel too.
  connect(box, &QMessageBox::finished, this, [this, box] { confirmTrash(DSConfirmBox::confirmed(*box)); });
  alert_ = box;
  box->open();
}

void NativeBurstsView::confirmTrash(bool moveToTrash) {
  // Takes the request out before the keys are synchronised, since a pending one would keep them
  // off. A second call finds nothing and moves nothing.
  const auto group = std::exchange(pendingTrash_, std::nullopt);
  syncBrowseKeyMonitor();
  // A preview may still be open under the confirmation, and then the pro view stays marked as
  // covered.
  proView_->setHasModalPresented(preview_ != nullptr);
  if (moveToTrash && group) store_.trashUnselected(*group, onRefreshGallery_);
}

void NativeBurstsView::chooseBurstFolder() {
  wheel_->dismiss(false);
  NativeOpenPanelHelper::present(
      [](QFileDialog& panel) {
        panel.setWindowTitle(QStringLiteral("选择要分析连拍的文件夹"));
        NativeOpenPanelHelper::setMessage(panel, QStringLiteral("临时分析该文件夹里的连拍序列，不修改图库。"));
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("开始分析"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
      },
      store_.activeFolderPath(),
      [this](std::optional<QString> folder) {
        // No folder means the panel gave no choice, and the current groups stay.
        if (folder) store_.analyzeFolder(*folder);
      });
}

QString NativeBurstsView::handoffPromptText() const {
  // The text describes the pending set, so that has to be stored before the prompt is built.
  if (!pendingIncomingHandoff_) return {};
  const bool pro = proSession_->mode() == BurstWorkspaceMode::pro;
  // The kind of set, whatever the sender called it: the prompt is about where it came from.
  return QStringLiteral("当前处于") + (pro ? QStringLiteral("精挑对比模式") : QStringLiteral("清理确认状态")) +
         QStringLiteral("。确认切换将只分析来自") + HandoffSources::title(pendingIncomingHandoff_->source) +
         QStringLiteral("的 ") + QString::number(pendingIncomingHandoff_->inputCount) +
         QStringLiteral(" 项照片（不会修改你的磁盘文件）。");
}

void NativeBurstsView::startHandoffLoad(const HandoffToken& token) { store_.loadHandoffScope(token); }

// Runs for each change of the active handoffs and whenever the page is shown, so it has to cope
// with a set it has already seen.
void NativeBurstsView::handleIncomingHandoffIfNeeded() {
  const auto token = CrossModuleHandoffCoordinator::shared().token(HandoffTarget::bursts);
  if (!token) return;
  // The set already in force is recognised by its id and not loaded again.
  if (store_.activeHandoffToken() && store_.activeHandoffToken()->id == token->id) return;
  // Pro culling over groups is work in progress too: its groups must not change under it unasked.
  const bool pro = proSession_->mode() == BurstWorkspaceMode::pro;
  // Asks first when a switch could disturb work: pro culling over groups, a running clean-up, an
  // unanswered trash request or edited keeps. Otherwise the set loads without a question.
  if ((pro && !store_.groups().empty()) || store_.isCleaning() || pendingTrash_ || store_.hasCustomKeptEdits()) {
    pendingIncomingHandoff_ = token;
    // Without dialogs the set stays pending until answerHandoffPrompt() is called.
    if (!showsDialogs_) return;
    // A prompt already up gives way to the newer set; its answer no longer counts.
    if (alert_ && alert_->property("handoff").toBool()) std::exchange(alert_, nullptr)->close();
    QMessageBox* box = DSConfirmBox::make({.title = QStringLiteral("加载流转连拍集合？"),
                                           .detail = handoffPromptText(),
                                           .action = QStringLiteral("加载新集合（%1 张）").arg(token->inputCount),
                                           .cancel = QStringLiteral("保留当前工作")},
                                          this);
    // Marks the box as a handoff prompt, so that a newer set closes this kind of box and leaves a
    // trash confirmation alone.
    box->setProperty("handoff", true);
    QAbstractButton* keep = box->escapeButton();
    box->setDefaultButton(qobject_cast<QPushButton*>(keep));
    connect(box, &QMessageBox::finished, this, [this, box, keep] {
      // The newer set is already stored when the old prompt closes. Without this test, the old
      // prompt's handler could drop it.
      if (alert_ != box) return;
      if (box->clickedButton() == keep) {
        answerHandoffPrompt(false);
      } else if (DSConfirmBox::confirmed(*box)) {
        answerHandoffPrompt(true);
      } else {
        // Closed without either answer: the page forgets the set but leaves the coordinator's
        // token in place, so it can be offered again the next time the page is shown.
        pendingIncomingHandoff_.reset();
      }
    });
    alert_ = box;
    box->open();
    return;
  }
  // Pro mode gets this far only without groups, so leaving it interrupts no culling.
  if (pro) proSession_->exitToBrowse();
  startHandoffLoad(*token);
}

void NativeBurstsView::answerHandoffPrompt(bool loadNew) {
  // Taking the token out makes the first answer count; a second call returns at once.
  const auto token = std::exchange(pendingIncomingHandoff_, std::nullopt);
  if (!token) return;
  if (loadNew) {
    if (proSession_->mode() == BurstWorkspaceMode::pro) proSession_->exitToBrowse();
    startHandoffLoad(*token);
  } else {
    // Declining removes the token from the coordinator, so showing the page again does not bring
    // the same question back.
    CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::bursts);
  }
}

// Works out from the current state whether the browse keys listen, instead of tracking changes. It
// must therefore be called after each change to the preview, the pending trash request, the mode
// or the page's visibility.
void NativeBurstsView::syncBrowseKeyMonitor() {
  const BurstShortcutConditions& conditions = BurstShortcutConditions::shared();
  const bool previewOpen = preview_ && preview_->isVisible();
  const bool listens = isVisible() && !previewOpen && !pendingTrash_ && proSession_->mode() == BurstWorkspaceMode::browse &&
                       conditions.activeTabIsBursts() && !conditions.anyTourActive();
  if (!listens) {
    browseKeys_.stop();
    return;
  }
  browseKeys_.setScope(this);
  browseKeys_.setHandler([this](BurstKeyFilter::Action action) {
    // The handler stays installed between key presses, so the focus is read at each press. Without
    // a focused photo the keys do nothing.
    if (!focusedPath_) return;
    QString groupID;
    if (focusedGroupID_) {
      groupID = *focusedGroupID_;
    } else {
      // Without a recorded group, the one holding the focused path is searched for. A path that is
      // in no group ends the action.
      for (const auto& g : store_.groups()) {
        for (const auto& f : g.frames) {
          if (f.filePath == *focusedPath_) groupID = g.id;
        }
        if (!groupID.isEmpty()) break;
      }
      if (groupID.isEmpty()) return;
    }
    if (action == BurstKeyFilter::Action::Space) {
      // The path and the group id are copied into the queued call, because the focus may move
      // before it runs.
      const QString path = *focusedPath_;
      // Opened after the key has gone its way, so the new sheet's own keys do not see it.
      QMetaObject::invokeMethod(this, [this, groupID, path] { openPreview(groupID, path); }, Qt::QueuedConnection);
    } else if (action == BurstKeyFilter::Action::Return) {
      store_.toggleKeep(groupID, *focusedPath_);
    }
  });
  browseKeys_.install();
}

void NativeBurstsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A waiting handoff takes precedence over the library. Loading the library first would start
  // work that the handoff then replaces.
  if (CrossModuleHandoffCoordinator::shared().token(HandoffTarget::bursts)) {
    handleIncomingHandoffIfNeeded();
  } else {
    store_.loadIfNeeded(onRefreshGallery_);
  }
  // The open-with wheel has its quick applications at hand.
  NativeAppLauncherStore::shared().load();
  // The page counts as visible by now, which the key test requires.
  syncBrowseKeyMonitor();
  layoutToast();
}

void NativeBurstsView::hideEvent(QHideEvent* event) {
  wheel_->dismiss(false);
  // Stopped directly, so the keys do not act on this page's photos while another page is in front.
  browseKeys_.stop();
  QWidget::hideEvent(event);
}
