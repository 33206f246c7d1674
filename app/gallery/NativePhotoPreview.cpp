/*
 * Shows one stack at a time, as a picture or a video, with a header, a filmstrip and an inspector,
 * and steps through the store's list. The state is currentStack_, showingRaw_ and comparing_: an
 * action changes them, calls restartAssetsIfNeeded to load what the new state needs, and calls
 * sync to push it to the child widgets. Loading is a coroutine that can be overtaken, so each run
 * has a number and only the latest may write its results. The store is held by reference and must
 * outlive the preview. Keys arrive through KeyRouter while the preview is shown.
 */
#include "NativePhotoPreview.h"

#include "NativeGalleryStore.h"
#include "NativeVideoQuickLookPlayer.h"
#include "PreviewFilmstripView.h"
#include "PreviewHeaderTitle.h"
#include "PreviewInspectorView.h"
#include "PreviewNavButton.h"
#include "StudioPreviewCanvas.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "core/ServiceHttp.h"
#include "design/DSAnimation.h"
#include "design/KeyRouter.h"
#include "design/DSPillButton.h"
#include "design/DSMenu.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTextEdit>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace {

constexpr int kHeaderHeight = 52;
constexpr qreal kPillHeight = 27;
// X11's Lock bit: Qt keeps caps lock out of its modifiers.
constexpr quint32 kX11LockMask = 0x2;

// True while a typed letter belongs to an input field, so that S and Z do not act there. A
// read-only text field does not count; a spin box counts either way.
bool textHasFocus() {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  if (auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
  if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

// The keypad flag counts as a modifier too, so handleKey passes on an arrow from the number pad
// just as it does Shift+Left.
bool hasAnyModifier(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                           Qt::KeypadModifier | Qt::GroupSwitchModifier)) {
    return true;
  }
  // Native modifier bits differ between platforms, so this one is read only under xcb. There, caps
  // lock alone makes the result true and turns off the preview's keys.
  return QGuiApplication::platformName() == QStringLiteral("xcb") && (event.nativeModifiers() & kX11LockMask);
}

QString noun(const std::optional<QString>& value, const QString& fallback) {
  return value && !value->isEmpty() ? *value : fallback;
}

}  // namespace

// showingRaw_ reads currentStack_ because stack has been moved from by then. Members are
// initialised in the order of their declaration, so currentStack_ must stay declared before
// showingRaw_. A wish to start with RAW is dropped for a stack that has none.
NativePhotoPreview::NativePhotoPreview(GalleryStack stack, NativeGalleryStore& store, bool initiallyShowRaw,
                                       Callbacks callbacks, Loaders loaders, QWidget* parent)
    : QWidget(parent),
      store_(store),
      callbacks_(std::move(callbacks)),
      loaders_(std::move(loaders)),
      currentStack_(std::move(stack)),
      showingRaw_(initiallyShowRaw && currentStack_.hasRaw) {
  // A loader the caller left empty gets its default here, so the code below calls all four without
  // a check.
  if (!loaders_.image) loaders_.image = [](QUrl url) { return ThumbnailLoader::shared().image(std::move(url)); };
  if (!loaders_.cachedImage) loaders_.cachedImage = [](QUrl url) { return ThumbnailLoader::shared().cachedImage(url); };
  if (!loaders_.exif) loaders_.exif = [](QString path) { return PhotoExifSummary::load(std::move(path)); };
  if (!loaders_.status) {
    loaders_.status = [](QUrl url) -> QCoro::Task<int> {
      const HttpReply reply = co_await ServiceHttp::get(std::move(url), std::chrono::seconds(20));
      co_return reply.status;
    };
  }
  setMinimumSize(1040, 720);
  // The preview needs no focus for its keys: they come through the monitor that showEvent
  // installs.
  setFocusPolicy(Qt::NoFocus);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(buildHeader());
  auto* content = new QHBoxLayout;
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  content->addWidget(buildImageArea(), 1);
  auto* divider = new QWidget;
  divider->setFixedWidth(1);
  divider->setObjectName(QStringLiteral("divider"));
  divider->installEventFilter(this);
  content->addWidget(divider);
  inspector_ = new PreviewInspectorView;
  inspector_->onToggleRaw = [this] { toggleRaw(); };
  content->addWidget(inspector_);
  root->addLayout(content, 1);

  // A changed list can move the current stack or drop it, so the arrows in syncHeader are worked
  // out again along with the filmstrip.
  connect(&store_, &NativeGalleryStore::stacksChanged, this, [this] {
    syncFilmstrip(true);
    syncHeader();
  });
  connect(&store_, &NativeGalleryStore::selectedIDsChanged, this, &NativePhotoPreview::syncHeader);
  connect(&store_, &NativeGalleryStore::isBatchSelectingChanged, this, &NativePhotoPreview::syncHeader);
  // The snapshot flag and the error message feed failureHint, which only the full sync passes to
  // the canvas.
  connect(&store_, &NativeGalleryStore::isShowingSnapshotChanged, this, &NativePhotoPreview::sync);
  connect(&store_, &NativeGalleryStore::errorMessageChanged, this, &NativePhotoPreview::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  // The canvas can change its zoom by itself. zoomScale_ follows it, so that the pill and
  // toggleZoom work from the scale really shown.
  connect(canvas_, &StudioPreviewCanvas::zoomScaleChanged, this, [this](qreal scale) {
    zoomScale_ = scale;
    syncHeader();
  });

  // These calls come last: sync reaches all the child widgets, and the load itself calls sync
  // before it first suspends, so everything must be built by now.
  sync();
  syncFilmstrip(true);
  restartAssetsIfNeeded(false);
}

// The key handler holds a plain this, so it must be gone before the object is.
NativePhotoPreview::~NativePhotoPreview() { removePreviewKeyMonitor(); }

// Stores a factory, so that the gallery can open a preview without knowing this class. Loaders and
// parent stay at their defaults, and the widget is handed to the caller.
void NativePhotoPreview::registerSurface(GalleryPhotoSurfaces& surfaces) {
  surfaces.preview = [](const GalleryStack& stack, NativeGalleryStore& store, bool initiallyRaw,
                        const GalleryPhotoSurfaces::PreviewActions& actions) -> QWidget* {
    return new NativePhotoPreview(stack, store, initiallyRaw,
                                  {.reveal = actions.reveal,
                                   .revealRaw = actions.revealRaw,
                                   .trash = actions.trash,
                                   .editTime = actions.editTime,
                                   .close = actions.close,
                                   .keyGateOpen = actions.keyGateOpen});
  };
}

// ---- layout

QWidget* NativePhotoPreview::buildHeader() {
  auto* header = new QWidget;
  // eventFilter recognises the header by this name and paints its background; a renamed header
  // would lose it.
  header->setObjectName(QStringLiteral("header"));
  header->setFixedHeight(kHeaderHeight);
  header->installEventFilter(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(10);
  title_ = new PreviewHeaderTitle;
  row->addWidget(title_, 1);
  auto* pills = new QHBoxLayout;
  pills->setSpacing(7);
  // The pills that change with the state start without text. syncHeader fills them in and decides
  // which are visible.
  zoomPill_ = DSPillButton::secondary(QString(), nullptr, kPillHeight);
  zoomPill_->setToolTip(QStringLiteral("双击图片或按 Z 切换 200% 对焦检视"));
  connect(zoomPill_, &QPushButton::clicked, this, &NativePhotoPreview::toggleZoom);
  selectPill_ = DSPillButton::secondary(QString(), nullptr, kPillHeight);
  connect(selectPill_, &QPushButton::clicked, this, &NativePhotoPreview::toggleSelection);
  comparePill_ = DSPillButton::secondary(QString(), nullptr, kPillHeight);
  comparePill_->setSymbol(QStringLiteral("rectangle.split.2x1"));
  comparePill_->setToolTip(QStringLiteral("左右滑动对比 JPG 与 RAW 原片"));
  connect(comparePill_, &QPushButton::clicked, this, &NativePhotoPreview::toggleCompare);
  rawPill_ = DSPillButton::primary(QString(), nullptr, kPillHeight);
  connect(rawPill_, &QPushButton::clicked, this, &NativePhotoPreview::toggleRaw);
  revealPill_ = DSPillButton::secondary(QStringLiteral("在文件管理器"), nullptr, kPillHeight);
  revealPill_->setSymbol(QStringLiteral("folder"));
  connect(revealPill_, &QPushButton::clicked, this, [this] {
    if (callbacks_.reveal) callbacks_.reveal(currentStack_);
  });
  closePill_ = DSPillButton::secondary(QString(), nullptr, kPillHeight);
  closePill_->setSymbol(QStringLiteral("xmark"));
  closePill_->setToolTip(QStringLiteral("关闭预览（Esc）"));
  connect(closePill_, &QPushButton::clicked, this, [this] {
    if (callbacks_.close) callbacks_.close();
  });
  for (DSPillButton* pill : {zoomPill_, selectPill_, comparePill_, rawPill_, revealPill_, closePill_}) pills->addWidget(pill);
  row->addLayout(pills);
  return header;
}

// The children have no layout: placeOverlays sets their geometry. The order of creation is their
// stacking order, so the arrows and the filmstrip lie over the canvas.
QWidget* NativePhotoPreview::buildImageArea() {
  imageArea_ = new QWidget;
  imageArea_->installEventFilter(this);
  canvas_ = new StudioPreviewCanvas(imageArea_);
  canvas_->setContextMenuPolicy(Qt::DefaultContextMenu);
  canvas_->installEventFilter(this);
  previous_ = new PreviewNavButton(QStringLiteral("chevron.left"), QStringLiteral("上一张（←）"), imageArea_);
  next_ = new PreviewNavButton(QStringLiteral("chevron.right"), QStringLiteral("下一张（→）"), imageArea_);
  connect(previous_, &QAbstractButton::clicked, this, [this] { navigatePreview(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { navigatePreview(1); });
  filmstrip_ = new PreviewFilmstripView(store_, loaders_.image, imageArea_);
  filmstrip_->onSelect = [this](const GalleryStack& stack) { selectPreviewStack(stack); };
  return imageArea_;
}

void NativePhotoPreview::placeOverlays() {
  if (!imageArea_) return;
  const QRect area = imageArea_->rect();
  canvas_->setGeometry(area);
  if (video_) {
    // The player's own controls stay clear of the filmstrip.
    const int strip = filmstrip_->isVisible() ? PreviewFilmstripView::kHeight + 24 : 0;
    // The 24 in strip is the 12 left free under the filmstrip plus another 12 above it. With the
    // filmstrip hidden the player gets the whole area.
    video_->setGeometry(area.adjusted(0, 0, 0, -strip));
  }
  const int navY = area.height() / 2 - PreviewNavButton::kSide / 2;
  previous_->move(16, navY);
  next_->move(area.width() - 16 - PreviewNavButton::kSide, navY);
  // 16 is left free on either side, so an area 1000 wide gives a strip of 968. An area narrower
  // than 32 gives 0, not a negative width.
  filmstrip_->setGeometry(16, area.height() - 12 - PreviewFilmstripView::kHeight, std::max(0, area.width() - 32),
                          PreviewFilmstripView::kHeight);
}

void NativePhotoPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

// Handles events of child widgets that have no class of their own for it: the resize of the image
// area, the canvas's context menu, and the painting of header and divider. Returning true ends the
// event there, so the widget's own handler does not run.
bool NativePhotoPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imageArea_ && event->type() == QEvent::Resize) {
    placeOverlays();
  } else if (watched == canvas_ && event->type() == QEvent::ContextMenu) {
    QMenu* menu = buildContextMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  } else if (event->type() == QEvent::Paint && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->objectName() == QStringLiteral("header")) {
      QPainter p(w);
      p.fillRect(w->rect(), DS::Color::canvas.current());
      p.fillRect(QRectF(0, w->height() - 0.5, w->width(), 0.5), DS::Color::hairline.current());
      return true;
    }
    if (w->objectName() == QStringLiteral("divider")) {
      QPainter p(w);
      p.fillRect(QRectF(0, 0, 0.5, w->height()), DS::Color::hairline.current());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NativePhotoPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
}

void NativePhotoPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Installed on show and removed on hide, so a hidden preview takes no keys.
  installPreviewKeyMonitor();
  placeOverlays();
}

void NativePhotoPreview::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  removePreviewKeyMonitor();
}

// ---- derived values

QString NativePhotoPreview::activeFilePath() const {
  // Falls back to the stack's main file when RAW is shown but its path is absent or empty.
  if (showingRaw_ && currentStack_.rawInfo && currentStack_.rawInfo->filePath && !currentStack_.rawInfo->filePath->isEmpty()) {
    return *currentStack_.rawInfo->filePath;
  }
  return currentStack_.filePath();
}

// Searches by id on each call, because the store's list can change under the preview. No value
// means the current stack has left the list; navigatePreview then does nothing and both arrows are
// disabled.
std::optional<int> NativePhotoPreview::currentStackIndex() const {
  const std::vector<GalleryStack>& stacks = store_.stacks();
  for (size_t i = 0; i < stacks.size(); ++i) {
    if (stacks[i].stackId == currentStack_.stackId) return int(i);
  }
  return std::nullopt;
}

// The first matching cause wins. A missing service comes before everything else, then a file the
// user may not read, then the RAW message, then the reason loadPreviewAssets got from the service,
// and last the general text.
QString NativePhotoPreview::failureHint() const {
  if (store_.isShowingSnapshot() || store_.errorMessage()) return QStringLiteral("本地服务未连接，暂时无法加载原图");
  if (const QFileInfo file(activeFilePath()); file.exists() && !file.isReadable()) {
    return QStringLiteral("当前用户没有读取这张照片的权限，可在文件管理器中查看它的权限");
  }
  if (showingRaw_) return QStringLiteral("RAW 原片暂时无法解码；可以返回 JPG 预览。");
  if (!imageFailure_.isEmpty()) return imageFailure_;
  return QStringLiteral("文件可能已被移动或删除，无法读取原图");
}

// Adds to the query and keeps what it holds: a=1 becomes a=1&rawfix=2. If the result is not a
// valid URL, base is returned unchanged.
QUrl NativePhotoPreview::withRawFix(const QUrl& base) {
  QUrl url = base;
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("rawfix"), QStringLiteral("2"));
  url.setQuery(query);
  return url.isValid() ? url : base;
}

// No value when the stack has no RAW path or the store gives no URL for it; the load then leaves
// the RAW image null.
std::optional<QUrl> NativePhotoPreview::rawPreviewURL() const {
  if (!currentStack_.rawInfo || !currentStack_.rawInfo->filePath || currentStack_.rawInfo->filePath->isEmpty()) {
    return std::nullopt;
  }
  const QUrl base = store_.thumbnailURL(*currentStack_.rawInfo->filePath, kFullSize);
  if (base.isEmpty()) return std::nullopt;
  return withRawFix(base);
}

QString NativePhotoPreview::assetIdentity() const {
  // Two states with equal text need the same assets. Stack 42 in comparison, entered from the JPG,
  // gives 42|false|true.
  const auto word = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return currentStack_.stackId + QLatin1Char('|') + word(showingRaw_) + QLatin1Char('|') + word(comparing_);
}

// ---- actions

void NativePhotoPreview::navigatePreview(int step) {
  const std::optional<int> index = currentStackIndex();
  if (!index) return;
  const int count = int(store_.stacks().size());
  // Clamped to the list: with 10 stacks, a step of 1 from index 9 gives 10, is cut to 9, and the
  // next line returns without reloading.
  const int target = std::max(0, std::min(count - 1, *index + step));
  if (target == *index) return;
  selectPreviewStack(store_.stacks()[size_t(target)]);
  // Near the end of what is loaded, the next page comes in behind.
  if (target >= count - kLoadMoreWithin && store_.hasMore() && !store_.isLoadingMore()) store_.loadMore();
}

// Puts everything that belongs to the old stack back to its start before the new one is loaded.
// Choosing the stack already shown returns early and so keeps its zoom and RAW state.
void NativePhotoPreview::selectPreviewStack(const GalleryStack& stack) {
  if (stack.stackId == currentStack_.stackId) return;
  // Must come first, as it takes a picture of the canvas while that still shows the old stack.
  fadeOutStack();
  showingRaw_ = false;
  comparing_ = false;
  setZoom(1, false);
  jpgImage_ = {};
  rawImage_ = {};
  usedFallback_ = false;
  imageFailure_.clear();
  histogram_ = RGBHistogramData::empty();
  currentStack_ = stack;
  // Runs after currentStack_ is replaced, since the identity and the load both read it. The true
  // asks for the pause that spares requests during fast stepping.
  restartAssetsIfNeeded(true);
  sync();
  syncFilmstrip(false);
}

// The stack change eases out over 0.16 s: the old picture fades away over the new one.
void NativePhotoPreview::fadeOutStack() {
  // The canvas is hidden while a video is shown, so there is no picture to fade.
  if (!canvas_->isVisible()) return;
  // Fast stepping starts a new fade before the last one ends; removing the old label keeps them
  // from piling up.
  delete stackFade_;
  auto* fade = new QLabel(imageArea_);
  fade->setAttribute(Qt::WA_TransparentForMouseEvents);
  fade->setPixmap(canvas_->grab());
  fade->setGeometry(canvas_->geometry());
  auto* opacity = new QGraphicsOpacityEffect(fade);
  fade->setGraphicsEffect(opacity);
  fade->show();
  fade->raise();
  // The animation is a child of the label, so deleting the label early ends the animation with it.
  auto* animation = new QPropertyAnimation(opacity, "opacity", fade);
  const DSAnimation motion = DSAnimation::easeOut(0.16);
  animation->setDuration(motion.durationMs());
  animation->setEasingCurve(motion.easing());
  animation->setStartValue(1.0);
  animation->setEndValue(0.0);
  connect(animation, &QAbstractAnimation::finished, fade, &QObject::deleteLater);
  animation->start();
  stackFade_ = fade;
}

// Sets the mirror and the canvas together. Callers refresh the header themselves if they need to.
void NativePhotoPreview::setZoom(qreal scale, bool animated) {
  zoomScale_ = scale;
  canvas_->setZoomScale(scale, animated);
}

void NativePhotoPreview::toggleZoom() {
  if (showsVideo()) return;
  // Compares with a threshold because the canvas may report scales other than 1 and 2; a picture
  // zoomed beyond it goes back to fitting.
  setZoom(zoomScale_ > kZoomThreshold ? 1.0 : 2.0);
  syncHeader();
}

void NativePhotoPreview::toggleCompare() {
  if (!currentStack_.hasRaw) return;
  comparing_ = !comparing_;
  // Comparison hides the zoom pill and ignores Z, so an enlarged picture could not be reset from
  // there.
  if (comparing_) setZoom(1);
  // The RAW image is loaded only for states that show it, so the switch needs a new run.
  // showingRaw_ is left alone, and ending the comparison returns to the picture shown before.
  restartAssetsIfNeeded(false);
  sync();
}

// Also ends a comparison. From one entered with the JPG, the flip leads to RAW alone; from one
// entered with RAW, it leads back to the JPG.
void NativePhotoPreview::toggleRaw() {
  if (!currentStack_.hasRaw) return;
  comparing_ = false;
  showingRaw_ = !showingRaw_;
  restartAssetsIfNeeded(false);
  sync();
}

// The header is not refreshed here: the store's selectedIDsChanged signal does that.
void NativePhotoPreview::toggleSelection() {
  if (!store_.isBatchSelecting()) return;
  store_.toggleSelection(currentStack_.stackId);
}

QMenu* NativePhotoPreview::buildContextMenu() {
  // The actions read currentStack_ when they are triggered, not when the menu is built. The object
  // names identify them independently of their text.
  auto* menu = new QMenu(this);
  QPointer<NativePhotoPreview> self(this);
  QAction* reveal = menu->addAction(DSMenu::icon(QStringLiteral("folder"), *menu), QStringLiteral("在文件管理器中显示"));
  reveal->setObjectName(QStringLiteral("reveal"));
  connect(reveal, &QAction::triggered, this, [self] {
    if (self && self->callbacks_.reveal) self->callbacks_.reveal(self->currentStack_);
  });
  if (currentStack_.hasRaw && currentStack_.rawInfo && currentStack_.rawInfo->filePath) {
    QAction* revealRaw =
        menu->addAction(DSMenu::icon(QStringLiteral("camera.aperture"), *menu), QStringLiteral("在文件管理器中显示 RAW"));
    revealRaw->setObjectName(QStringLiteral("revealRaw"));
    connect(revealRaw, &QAction::triggered, this, [self] {
      if (self && self->callbacks_.revealRaw) self->callbacks_.revealRaw(self->currentStack_);
    });
  }
  // Without a callback this entry is left out, whereas reveal and trash stay in the menu.
  if (callbacks_.editTime) {
    QAction* editTime = menu->addAction(QStringLiteral("修改拍摄时间…"));
    editTime->setObjectName(QStringLiteral("editTime"));
    connect(editTime, &QAction::triggered, this, [self] {
      if (self && self->callbacks_.editTime) self->callbacks_.editTime(self->currentStack_);
    });
  }
  menu->addSeparator();
  QAction* trash = menu->addAction(DSMenu::icon(QStringLiteral("trash"), *menu, true), QStringLiteral("移到回收站…"));
  trash->setObjectName(QStringLiteral("trash"));
  // Decided once, when the menu is built; an open menu does not follow the store.
  trash->setEnabled(!store_.isTrashing());
  DSMenu::markDestructive(trash);
  connect(trash, &QAction::triggered, this, [self] {
    if (self && self->callbacks_.trash) self->callbacks_.trash(self->currentStack_);
  });
  return menu;
}

// ---- keys

void NativePhotoPreview::installPreviewKeyMonitor() {
  // A second show without a hide between must not add a second handler, or one key press would
  // step twice.
  if (monitor_) return;
  monitor_ = KeyRouter::add({.scope = this, .handler = [this](QKeyEvent& event) {
                               return handleKey(event) ? KeyRouter::Outcome::taken : KeyRouter::Outcome::pass;
                             }});
}

void NativePhotoPreview::removePreviewKeyMonitor() {
  if (monitor_) KeyRouter::remove(*monitor_);
  monitor_.reset();
}

// False lets the key travel on to other handlers. The gate, the focus and the modifiers are asked
// first, so none of the keys below acts while one of them objects.
bool NativePhotoPreview::handleKey(QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  if (callbacks_.keyGateOpen && !callbacks_.keyGateOpen()) return false;
  if (textHasFocus() || hasAnyModifier(event)) return false;
  switch (event.key()) {
    case Qt::Key_S:
      // Outside batch selection S means nothing here and is passed on.
      if (!store_.isBatchSelecting()) return false;
      toggleSelection();
      return true;
    case Qt::Key_Z:
      // Consumed while comparing too: the zoom is not offered then.
      if (!comparing_) toggleZoom();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Taken even at the ends of the list, where navigatePreview does nothing.
      navigatePreview(-1);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      navigatePreview(1);
      return true;
    default:
      return false;
  }
}

// ---- assets

void NativePhotoPreview::restartAssetsIfNeeded(bool settle) {
  const QString identity = assetIdentity();
  // Actions may call this freely: an unchanged identity leaves the running load alone.
  if (identity == runningIdentity_) return;
  runningIdentity_ = identity;
  // The new number makes isCurrentRun fail for the older run, which then drops its results. The
  // returned task is not kept; the coroutine goes on without it.
  loadPreviewAssets(++runGeneration_, settle);
}

// Looks only at images already in the cache, so it answers at once. A null image means neither
// size is there.
QImage NativePhotoPreview::cachedFallback(const GalleryStack& stack) const {
  // The grid's own copies: 480 pixels, or 640 with few columns.
  for (int size : {kFallbackSize, 640}) {
    const QUrl url = store_.thumbnailURL(stack.filePath(), size);
    if (url.isEmpty()) continue;
    if (QImage image = loaders_.cachedImage(url); !image.isNull()) return image;
  }
  return {};
}

// Shows a cached copy, optionally pauses, then loads EXIF, JPG and RAW, writes them in one go and
// computes the histogram last. The preview can be deleted or move to another stack at any
// co_await, so after each one self is checked before a member is touched.
QCoro::Task<> NativePhotoPreview::loadPreviewAssets(quint64 run, bool settle) {
  QPointer<NativePhotoPreview> self(this);
  loading_ = true;
  // Copies, because currentStack_ may be another stack after a co_await.
  const QString stackId = currentStack_.stackId;
  const QString filePath = currentStack_.filePath();
  // On a RAW or comparison switch the JPG is already there and stays on screen.
  if (jpgImage_.isNull()) {
    // Within the frame: the grid's copy while the large one comes.
    if (QImage cached = cachedFallback(currentStack_); !cached.isNull()) {
      jpgImage_ = std::move(cached);
      usedFallback_ = true;
    }
  }
  sync();
  if (settle) {
    QCoro::Task<> settling = QCoro::sleepFor(std::chrono::milliseconds(kSettleMs));
    co_await std::move(settling);
    // A run overtaken during the pause ends here, before it has asked for anything. Stepping
    // through ten stacks faster than the pause requests large pictures only for the tenth.
    if (!self || !self->isCurrentRun(run)) co_return;
  }

  // Started before the pictures and awaited after them, so the two overlap. The path is taken now,
  // while the state still belongs to this run.
  QCoro::Task<PhotoExifSummary> exifRead = loaders_.exif(activeFilePath());
  // A copy in the coroutine, so that the loader does not depend on the preview staying alive.
  auto imageLoader = loaders_.image;

  QImage jpg;
  bool fromFallback = false;
  if (const QUrl full = store_.thumbnailURL(filePath, kFullSize); !full.isEmpty()) {
    QCoro::Task<QImage> loading = imageLoader(full);
    jpg = co_await std::move(loading);
  }
  if (!self) {
    // The EXIF read is already under way, so it is waited for even though its result is dropped.
    co_await std::move(exifRead);
    co_return;
  }
  if (jpg.isNull()) {
    if (const QUrl small = store_.thumbnailURL(filePath, kFallbackSize); !small.isEmpty()) {
      QCoro::Task<QImage> loading = imageLoader(small);
      jpg = co_await std::move(loading);
      // True only if the small picture really came; when both requests fail it stays false.
      fromFallback = !jpg.isNull();
      if (!self) {
        co_await std::move(exifRead);
        co_return;
      }
    }
  }

  // No picture at all: ask the service why, so the hint says it rather than guessing.
  QString failure;
  if (jpg.isNull()) {
    if (const QUrl full = store_.thumbnailURL(filePath, kFullSize); !full.isEmpty()) {
      QCoro::Task<int> asking = loaders_.status(full);
      const int status = co_await std::move(asking);
      if (!self) {
        co_await std::move(exifRead);
        co_return;
      }
      // 415 is the HTTP status for an unsupported media type and 403 the one for forbidden. Any
      // other answer leaves failure empty, and failureHint gives its general text.
      if (status == 415) failure = QStringLiteral("这个文件无法解码，可能已损坏或不是受支持的格式");
      if (status == 403) failure = QStringLiteral("这个文件不在图库的文件夹中，无法读取原图");
    }
  }

  QImage raw;
  // rawPreviewURL reads currentStack_, so the id is compared first; otherwise a run that was
  // overtaken would load another stack's RAW.
  if (currentStack_.hasRaw && (showingRaw_ || comparing_) && currentStack_.stackId == stackId) {
    if (const std::optional<QUrl> url = rawPreviewURL()) {
      QCoro::Task<QImage> loading = imageLoader(*url);
      raw = co_await std::move(loading);
      if (!self) {
        co_await std::move(exifRead);
        co_return;
      }
    }
  }

  const PhotoExifSummary exif = co_await std::move(exifRead);
  // A newer load (another stack, or a RAW or comparison switch) writes its own results.
  if (!self || !isCurrentRun(run) || currentStack_.stackId != stackId) co_return;
  // There is no co_await between these assignments and sync, so the widgets never see the picture
  // of one run beside the EXIF of another.
  jpgImage_ = jpg;
  rawImage_ = raw;
  usedFallback_ = fromFallback;
  imageFailure_ = failure;
  exif_ = exif;
  loading_ = false;
  sync();

  // The histogram describes the picture shown: RAW when it is chosen and was decoded, otherwise
  // the JPG.
  const QImage source = showingRaw_ && !raw.isNull() ? raw : jpg;
  QCoro::Task<RGBHistogramData> computing = RGBHistogramData::compute(source);
  RGBHistogramData histogram = co_await std::move(computing);
  // Computing suspended the coroutine again, so the run may have been overtaken since the last
  // check.
  if (!self || !isCurrentRun(run) || currentStack_.stackId != stackId) co_return;
  histogram_ = std::move(histogram);
  inspector_->setHistogram(histogram_);
  // Reached only by a run that was not overtaken; dropped runs emit nothing.
  emit assetsSettled();
}

// ---- view state

bool NativePhotoPreview::showsVideo() const { return currentStack_.displayPhoto.isVideo(); }

void NativePhotoPreview::syncVideo() {
  const bool video = showsVideo();
  canvas_->setVisible(!video);
  if (!video) {
    if (video_) video_->hide();
    return;
  }
  if (!video_) {
    // Created for the first video and then kept, hidden while pictures are shown. Being the newest
    // child it lies on top, so the arrows and the filmstrip are raised over it again.
    video_ = new NativeVideoQuickLookPlayer(loaders_.image, imageArea_);
    placeOverlays();
    previous_->raise();
    next_->raise();
    filmstrip_->raise();
  }
  const QUrl url = QUrl::fromLocalFile(currentStack_.filePath());
  // sync runs often, also while the same video stays on screen; without this test the player would
  // be handed the same file each time.
  if (video_->videoURL() != url) {
    video_->setVideo(url, store_.thumbnailURL(currentStack_.filePath(), kFallbackSize), false, currentStack_.fileName());
  }
  video_->show();
}

// Pushes the whole state, not just what changed, so it can be called after any change and
// repeatedly. It starts no load.
void NativePhotoPreview::sync() {
  syncVideo();
  canvas_->setImages(jpgImage_, rawImage_);
  canvas_->setShowingRaw(showingRaw_);
  canvas_->setComparingRaw(comparing_);
  canvas_->setLoading(loading_);
  canvas_->setFailureHint(failureHint());
  // The note concerns the JPG alone. With a small JPG and RAW chosen, it is off once the RAW image
  // is there, on while that is missing, and off in a comparison.
  canvas_->setUsesFallback(usedFallback_ && !(showingRaw_ && !rawImage_.isNull()) && !comparing_);
  inspector_->setContent(currentStack_, showingRaw_, comparing_, exif_, activeFilePath());
  inspector_->setHistogram(histogram_);
  syncHeader();
  // The window that holds the preview is named after the photo in it, whichever that is now.
  if (const QString name = currentStack_.fileName(); !name.isEmpty()) setWindowTitle(name);
}

// The part of sync that depends on the store's selection and list and on the zoom, apart so that
// those changes do not touch canvas or inspector.
void NativePhotoPreview::syncHeader() {
  const bool hasRaw = currentStack_.hasRaw;
  const QString rawName = currentStack_.rawInfo ? currentStack_.rawInfo->fileName.value_or(QString()) : QString();
  const QString name = showingRaw_ && !rawName.isEmpty() ? rawName : currentStack_.fileName();
  std::optional<QString> badge;
  if (showsVideo()) {
    badge = currentStack_.mediaBadgeText();
  } else if (hasRaw) {
    badge = comparing_    ? QStringLiteral("JPG ⇄ RAW")
            : showingRaw_ ? QStringLiteral("RAW")
                          : QStringLiteral("JPG + RAW");
  }
  title_->setContent(name, badge, showingRaw_ || comparing_,
                     noun(currentStack_.source, QStringLiteral("未知来源")) + QStringLiteral(" · ") +
                         noun(currentStack_.category, QStringLiteral("未分类")));

  const bool zoomed = zoomScale_ > kZoomThreshold;
  zoomPill_->setVisible(!comparing_ && !showsVideo());
  zoomPill_->setText(zoomed ? QStringLiteral("适应") : QStringLiteral("放大 200%"));
  zoomPill_->setSymbol(zoomed ? QStringLiteral("arrow.down.right.and.arrow.up.left") : QStringLiteral("plus.magnifyingglass"));
  zoomPill_->setActive(zoomed);

  const bool selected = store_.selectedIDs().contains(currentStack_.stackId);
  selectPill_->setVisible(store_.isBatchSelecting());
  // The number counts the whole selection, not this stack alone, and appears only while the
  // current stack is part of it.
  selectPill_->setText(selected ? QStringLiteral("已选 ") + QLocale().toString(qlonglong(store_.selectedIDs().size()))
                                : QStringLiteral("选择"));
  selectPill_->setSymbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
  selectPill_->setActive(selected);
  selectPill_->setToolTip(selected ? QStringLiteral("从批量选择中移除当前照片（S）")
                                   : QStringLiteral("把当前照片加入批量选择（S）"));

  comparePill_->setVisible(hasRaw);
  comparePill_->setText(comparing_ ? QStringLiteral("退出对比") : QStringLiteral("RAW 对比"));
  comparePill_->setActive(comparing_);

  rawPill_->setVisible(hasRaw);
  rawPill_->setText(showingRaw_ ? QStringLiteral("返回 JPG") : QStringLiteral("查看 RAW"));
  rawPill_->setSymbol(showingRaw_ ? QStringLiteral("photo") : QStringLiteral("camera.aperture"));
  rawPill_->setToolTip(showingRaw_ ? QStringLiteral("回到 JPG 预览") : QStringLiteral("打开 RAW 原片"));

  const std::optional<int> index = currentStackIndex();
  const int count = int(store_.stacks().size());
  // No index disables both arrows. With 5 stacks, index 0 disables the left one and index 4 the
  // right one, matching the clamp in navigatePreview.
  previous_->setEnabled(index && *index > 0);
  next_->setEnabled(index && *index < count - 1);
  previous_->update();
  next_->update();
}

void NativePhotoPreview::syncFilmstrip(bool stacksChanged) {
  // With fewer than two stacks there is nothing to step to, so the strip is hidden and its list
  // left as it was.
  const bool shown = store_.stacks().size() >= 2;
  filmstrip_->setVisible(shown);
  if (!shown) return;
  // The list is copied only when the store changed it, not on every step.
  if (stacksChanged || filmstrip_->stackCount() != int(store_.stacks().size())) {
    filmstrip_->setStacks(store_.stacks(), currentStack_.stackId);
  } else {
    filmstrip_->setCurrentStackID(currentStack_.stackId);
  }
  // fadeOutStack puts its label on top of everything; this lifts the strip above it, so only the
  // picture fades.
  filmstrip_->raise();
}
