/*
 * Builds and drives the review page: a deck column and a summary held in one stack, with backdrop,
 * notice, spark burst, day grid and cross-fade laid over the page by hand. State lives in the
 * store. Its signals land in the sync methods, which read the store again and bring the widgets
 * into line, while buttons, input and show or hide events call back into the store. The sync
 * methods touch widgets made throughout the constructor, so they are first run at its end. Showing
 * the page starts the input monitor and tells the store, and hiding it undoes both.
 */
#include "NativeReviewView.h"

#include "NativeReviewStore.h"
#include "ReviewActionDock.h"
#include "ReviewBackdrop.h"
#include "ReviewCardStage.h"
#include "ReviewDayGridOverlay.h"
#include "ReviewInputMonitor.h"
#include "ReviewPoolCoordinator.h"
#include "ReviewSummaryView.h"
#include "ReviewTopBar.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSConfirmBox.h"
#include "design/DSBottomSlide.h"
#include "design/DSPillButton.h"
#include "design/DSScaleFadeEffect.h"
#include "design/DSShutterSparkBurstView.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"
#include "gallery/NativeGalleryStore.h"
#include "photolibrary/SystemSettingsOpener.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Writes the colour as #AARRGGBB, a form Qt style sheets read, so translucent palette colours keep
// their alpha: red at alpha 128 becomes #80ff0000.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

// The page as it looked, laid over the page as it looks now and faded out: a cross-fade of
// every colour at once.
class CrossFade : public QWidget {
 public:
  // The pixmap has to be grabbed before the page changes, since the widget starts fading as soon
  // as it is built. It lets clicks through to the page beneath.
  CrossFade(QPixmap before, QWidget* page) : QWidget(page), before_(std::move(before)) {
    setObjectName(QStringLiteral("review.crossFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(page->rect());
    fade_.setStartValue(1.0);
    fade_.setEndValue(0.0);
    fade_.setDuration(240);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The overlay removes itself once it has faded to nothing.
    connect(&fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    raise();
    fade_.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Opacity follows the animation: 1.0 at the start hides the new look completely, and half way,
    // after 120 ms, both looks show at 0.5.
    painter.setOpacity(fade_.currentValue().toReal());
    painter.drawPixmap(0, 0, before_);
  }

 private:
  QPixmap before_;
  QVariantAnimation fade_;
};

}  // namespace

// The page is built on demand around the store that storeOf returns, and drive changes go straight
// to the store, so they need no view.
void NativeReviewView::registerWorkspace(WorkspaceRegistry& registry) {
  registry.registerWorkspace(
      NativeTab::review,
      {.build = [](WorkspaceContext& c) -> QWidget* { return new NativeReviewView(storeOf(c)); },
       .volumeChanged =
           [](WorkspaceContext& c, const WorkspaceRegistry::VolumeChange& change) {
             // Asks for a store that already exists rather than making one: before the review page
             // has been used there is no deck to refresh, and the change is dropped.
             auto* store = c.existingStore<NativeReviewStore>();
             if (!store) return;
             if (change.mounted) {
               store->handleVolumeMount();
             } else {
               store->handleVolumeUnmount();
             }
           }});
}

// The lambda makes the store from the workspace's gallery alone, leaving clock, random source and
// loader at their defaults.
NativeReviewStore& NativeReviewView::storeOf(WorkspaceContext& context) {
  return context.store<NativeReviewStore>([&] { return new NativeReviewStore(context.gallery); });
}

NativeReviewView::NativeReviewView(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("review.page"));
  // The page itself takes no keyboard focus; keys are handled by the input monitor.
  setFocusPolicy(Qt::NoFocus);
  // Behind everything: the current photo's colours, blurred.
  backdrop_ = new ReviewBackdrop(0.46, nullptr, &store_.pool().library(), this);
  backdrop_->setLightMode(store_.isLightMode());

  // The deck column: top bar, stage or empty state, bottom bar.
  deckColumn_ = new QWidget(this);
  deckColumn_->setObjectName(QStringLiteral("review.deck"));
  auto* column = new QVBoxLayout(deckColumn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  topBar_ = new ReviewTopBar(store_, deckColumn_);
  connect(topBar_, &ReviewTopBar::lightModeToggleRequested, this, &NativeReviewView::toggleLightMode);
  column->addWidget(topBar_);
  column->addSpacing(12);
  // Must exist before buildEmpty runs, which parents the empty page to it.
  body_ = new QStackedWidget(deckColumn_);
  stage_ = new ReviewCardStage(store_, nullptr, body_);
  body_->addWidget(stage_);
  body_->addWidget(buildEmpty());
  // Stretch 1 gives the body the height the two bars leave over.
  column->addWidget(body_, 1);
  column->addSpacing(12);
  column->addWidget(buildBottomBar());

  // In the summary phase the summary takes the whole page, bars included.
  phase_ = new QStackedWidget(this);
  phase_->addWidget(deckColumn_);
  summary_ = new ReviewSummaryView(store_, phase_);
  // The summary merely asks for the deletion; the store is told after the confirm box has been
  // answered.
  connect(summary_, &ReviewSummaryView::deleteRequested, this, &NativeReviewView::confirmDeletion);
  phase_->addWidget(summary_);
  summaryEntrance_ = new DSScaleFadeEffect(summary_);
  summary_->setGraphicsEffect(summaryEntrance_);
  // The effect is switched on just for the entrance. At rest it stays disabled, so the summary is
  // drawn directly.
  summaryEntrance_->setEnabled(false);
  summaryMotion_ = new QVariantAnimation(this);
  const DSAnimation summarySpring = DSAnimation::spring(0.34, 0.88);
  summaryMotion_->setEasingCurve(summarySpring.easing());
  summaryMotion_->setDuration(summarySpring.durationMs());
  summaryMotion_->setStartValue(0.0);
  summaryMotion_->setEndValue(1.0);
  // Maps progress to opacity and scale: at t = 0.5 the summary is half opaque at scale 0.9925.
  // Opacity is clamped because a spring may run past 1, while the scale may follow it, as t = 1.02
  // gives just 1.0003.
  connect(summaryMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const qreal t = value.toReal();
    summaryEntrance_->setOpacity(std::clamp(t, 0.0, 1.0));
    summaryEntrance_->setScale(0.985 + 0.015 * t);
  });
  connect(summaryMotion_, &QVariantAnimation::finished, this, [this] { summaryEntrance_->setEnabled(false); });

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("review.notice"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setFont(DS::Font::system(11.5, QFont::DemiBold));
  notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  notice_->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,184); border: 0.7px solid rgba(255,255,255,41);"
                                        " border-radius: 17px; padding: 0 14px;"));
  // The notice comes down from the page's top edge and goes back up.
  notice_->hide();
  // The resting place is passed as a function because its width depends on the current text and
  // its position on the page's width.
  noticeSlide_ = new DSBottomSlide(*notice_, [this] { return noticeRestingRect(); }, DSAnimation::spring(0.34, 0.86),
                                   Qt::TopEdge);
  spark_ = new DSShutterSparkBurstView(this);
  spark_->setSparkCount(10);
  spark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  spark_->resize(260, 260);

  input_ = new ReviewInputMonitor(store_, this);

  connect(&store_, &NativeReviewStore::deckChanged, this, &NativeReviewView::syncDeck);
  connect(&store_, &NativeReviewStore::loadingChanged, this, &NativeReviewView::syncEmpty);
  // A change of library permission alters both the text of the empty page and what its button
  // does.
  connect(&store_.pool(), &ReviewPoolCoordinator::appleAuthDeniedChanged, this, &NativeReviewView::syncEmpty);
  connect(&store_, &NativeReviewStore::noticeChanged, this, &NativeReviewView::syncNotice);
  connect(&store_, &NativeReviewStore::lightModeChanged, this, &NativeReviewView::syncPalette);
  connect(&store_, &NativeReviewStore::filterChanged, topBar_, &ReviewTopBar::rebuildCategoryMenu);
  connect(&store_, &NativeReviewStore::dayContextChanged, this, &NativeReviewView::syncDayGrid);
  // The burst is raised after firing so that it shows above overlays added since, such as the day
  // grid.
  connect(&store_, &NativeReviewStore::sparkFired, this, [this] {
    spark_->fire(store_.decisionSparkColor(), 10);
    spark_->raise();
  });
  // Signals report later changes only, so the first state is pulled here by hand. These calls
  // reach the bars, the empty page, the summary motion and the notice slide, all of which must be
  // built by now.
  syncPalette();
  syncDeck();
  syncNotice();
}

NativeReviewView::~NativeReviewView() = default;

// Also sets dock_ and hint_, which syncDeck and syncPalette use without a null check.
QWidget* NativeReviewView::buildBottomBar() {
  // The front card's dock over the gesture hint; 36 points below the hint in all.
  auto* bar = new QWidget(deckColumn_);
  bar->setObjectName(QStringLiteral("review.bottomBar"));
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(22, 0, 22, 20 + 16);
  rows->setSpacing(8);
  dock_ = new ReviewActionDock(store_, bar);
  rows->addWidget(dock_, 0, Qt::AlignHCenter);
  hint_ = new QLabel(kGestureHint, bar);
  hint_->setObjectName(QStringLiteral("review.keys"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setFont(DS::Font::system(10, QFont::Medium));
  rows->addWidget(hint_);
  return bar;
}

// Builds the widgets without their state: symbol, texts and visibility are filled in by syncEmpty,
// which must run before the page is shown.
QWidget* NativeReviewView::buildEmpty() {
  empty_ = new QWidget(body_);
  auto* column = new QVBoxLayout(empty_);
  column->setSpacing(14);
  // This stretch is layout item 0. syncEmpty inserts the spinner at index 1 and relies on that to
  // put it where the symbol stands.
  column->addStretch(1);
  emptySymbol_ = new QLabel(empty_);
  emptySymbol_->setAlignment(Qt::AlignCenter);
  emptyTitle_ = new QLabel(empty_);
  emptyTitle_->setObjectName(QStringLiteral("review.empty.title"));
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyTitle_->setFont(DS::Font::system(14, QFont::Medium));
  emptyHint_ = new QLabel(empty_);
  emptyHint_->setObjectName(QStringLiteral("review.empty.hint"));
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setFont(DS::Font::system(11, QFont::Normal));
  emptyHint_->setWordWrap(true);
  reloadButton_ = DSPillButton::primary(QStringLiteral("重新载入"), empty_);
  reloadButton_->setObjectName(QStringLiteral("review.empty.action"));
  // Tests the same condition as the denied branch of syncEmpty, at the moment of the click, so the
  // action matches the label: open the settings while access is denied, otherwise reload as on a
  // first load.
  connect(reloadButton_, &QPushButton::clicked, this, [this] {
    if (store_.sourceMode() == ReviewSourceMode::applePhotos && store_.pool().appleAuthDenied()) {
      SystemSettingsOpener::open(QUrl(SystemSettingsOpener::kPhotosPrivacyUrl));
      return;
    }
    store_.syncSourcePoolAndValidateDeck(true);
  });
  column->addWidget(emptySymbol_);
  column->addWidget(emptyTitle_);
  column->addWidget(emptyHint_);
  column->addWidget(reloadButton_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return empty_;
}

// Asks before anything is moved. The wording follows the source, because library photos go to
// "Recently Deleted" and local files to the Trash. With nothing cut no box appears.
void NativeReviewView::confirmDeletion() {
  const size_t cut = store_.deck().deleteItems().size();
  if (cut == 0) return;
  const bool library = store_.sourceMode() == ReviewSourceMode::applePhotos;
  QMessageBox* alert = DSConfirmBox::make(
      {.title = library ? QStringLiteral("移到系统相册「最近删除」？") : QStringLiteral("移到回收站？"),
       .detail = library ? QStringLiteral("%1 张照片将移至系统相册「最近删除」（30 天内可恢复）。").arg(cut)
                         : QStringLiteral("%1 张照片将移至回收站，可随时恢复。").arg(cut),
       .action = QStringLiteral("删除"),
       .actionRole = QMessageBox::DestructiveRole,
       .icon = QMessageBox::Warning},
      this);
  alert->setObjectName(QStringLiteral("review.confirm"));
  // The one path from this box to the deletion; closing it any other way leaves the marks alone.
  // With the page as context, the connection ends when the page is destroyed.
  connect(DSConfirmBox::actionButton(*alert), &QAbstractButton::clicked, this, [this] { store_.commitDeletion(); });
  // open() returns at once instead of blocking, so timers and store signals keep running behind
  // the box.
  alert->open();
}

QToolButton* NativeReviewView::lightSwitch() const { return topBar_->lightSwitch(); }
QString NativeReviewView::counterText() const { return topBar_->counterText(); }
QString NativeReviewView::groupLine() const { return topBar_->groupLine(); }

// Gives the title only when the empty page is really in front: the body must be on it and the
// outer stack on the deck column. While loading, that is the loading text.
QString NativeReviewView::emptyTitle() const {
  if (body_->currentWidget() != empty_ || phase_->currentWidget() != deckColumn_) return QString();
  return emptyTitle_->text();
}

// Brings the whole page into line with the deck, choosing between summary, stage and empty page.
// It can run any number of times for the same state, since enterSummary guards its own animation.
void NativeReviewView::syncDeck() {
  backdrop_->setStack(store_.current() ? std::optional<GalleryStack>(*store_.current()) : std::nullopt);
  topBar_->sync();
  // A summary without cards would have nothing to show, so an emptied group falls through to the
  // empty page even in that phase.
  const bool summary = store_.phase() == ReviewPhase::summary && !store_.items().empty();
  if (summary) {
    summary_->sync();
    enterSummary();
  } else {
    // Clearing the flag lets the next summary play its entrance again. Stopping midway does not
    // emit finished, so the effect has to be disabled here as well.
    summaryShown_ = false;
    summaryMotion_->stop();
    summaryEntrance_->setEnabled(false);
    phase_->setCurrentWidget(deckColumn_);
  }
  if (store_.items().empty()) {
    // Filled before it is brought to the front, so it does not appear with stale text.
    syncEmpty();
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(stage_);
  }
  dock_->setVisible(store_.current() != nullptr);
}

// Plays the entrance once per summary. deckChanged can arrive again while the summary is open, and
// without the flag each one would restart the animation from transparent.
void NativeReviewView::enterSummary() {
  if (summaryShown_) return;
  summaryShown_ = true;
  phase_->setCurrentWidget(summary_);
  // The starting values are set before the effect is enabled, so the first frame is already
  // transparent and slightly small instead of flashing at full size.
  summaryEntrance_->setOpacity(0);
  summaryEntrance_->setScale(0.985);
  summaryEntrance_->setEnabled(true);
  summaryMotion_->stop();
  summaryMotion_->start();
}

// Fills the empty page for one of three states, tested in this order: loading, library access
// denied, nothing to review. It also runs while the page is hidden, on loading and palette
// changes, so it must leave a complete state behind.
void NativeReviewView::syncEmpty() {
  const ReviewPalette palette(store_.isLightMode());
  const bool photos = store_.sourceMode() == ReviewSourceMode::applePhotos;
  // Any of the three loads counts, whichever the source.
  const bool loading = store_.gallery().isLoading() || store_.pool().isLoadingLocal() || store_.pool().isLoadingApple();
  const qreal dpr = devicePixelRatioF();
  // The spinner is made anew on each call, so it takes the current palette's colour and is gone
  // once loading ends. The member is null before the old one is deleted.
  delete std::exchange(loadingSpinner_, nullptr);
  if (loading) {
    loadingSpinner_ = new DSActivitySpinner(32, palette.warm(), empty_);
    loadingSpinner_->setObjectName(QStringLiteral("review.empty.spinner"));
    static_cast<QVBoxLayout*>(empty_->layout())->insertWidget(1, loadingSpinner_, 0, Qt::AlignHCenter);
    emptySymbol_->hide();
    emptyTitle_->setFont(DS::Font::system(12, QFont::Normal));
    emptyTitle_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted())));
    emptyTitle_->setText(photos ? QStringLiteral("正在读取系统相册…") : QStringLiteral("正在读取本机在线图库…"));
    emptyHint_->clear();
    emptyHint_->hide();
    reloadButton_->hide();
    return;
  }
  // Undoes what the loading branch hid and restyled; the button is shown again further down.
  emptySymbol_->show();
  emptyHint_->show();
  emptyTitle_->setFont(DS::Font::system(14, QFont::Medium));
  emptyTitle_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.text())));
  // A denied permission matters only while the system library is the source; local photos do not
  // depend on it.
  if (photos && store_.pool().appleAuthDenied()) {
    emptySymbol_->setPixmap(SymbolRegistry::pixmap(QStringLiteral("icloud.slash"), 34, palette.subtleText(), dpr));
    emptyTitle_->setText(QStringLiteral("需要系统相册访问权限"));
    emptyHint_->setText(QStringLiteral("请在「设置 › 权限与数据 › 系统相册权限」中允许 Orvane 访问照片。"));
    reloadButton_->setText(QStringLiteral("打开系统相册权限设置"));
    reloadButton_->show();
    return;
  }
  // The denied branch may have relabelled the button, so its text is set back here.
  reloadButton_->setText(QStringLiteral("重新载入"));
  emptySymbol_->setPixmap(SymbolRegistry::pixmap(photos ? QStringLiteral("icloud") : QStringLiteral("rectangle.stack"), 34,
                                                 palette.subtleText(), dpr));
  emptyTitle_->setText(photos ? QStringLiteral("系统相册里暂无可回顾的照片")
                              : QStringLiteral("当前本机图库里暂无可回顾的照片"));
  emptyHint_->setText(photos ? QStringLiteral("可切换到「本地」查看本机目录照片。")
                             : QStringLiteral("已自动过滤未连接的外接硬盘；你也可以切到右上角「系统相册」。"));
  reloadButton_->show();
}

void NativeReviewView::syncNotice() {
  if (store_.notice().isEmpty()) {
    // Leaves the old text in place, so the notice keeps its words while it slides out.
    noticeSlide_->leave();
    return;
  }
  // The text goes in before the slide starts, because the resting rectangle is measured from it.
  notice_->setText(store_.notice());
  noticeSlide_->enter();
}

void NativeReviewView::syncPalette() {
  const ReviewPalette palette(store_.isLightMode());
  backdrop_->setLightMode(store_.isLightMode());
  hint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.subtleText())));
  emptyHint_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted())));
  topBar_->syncPalette();
  // Outside the summary phase this can wait: syncDeck syncs the summary whenever it opens.
  if (store_.phase() == ReviewPhase::summary) summary_->sync();
  // The symbol pixmap, the title style and the spinner have their colours baked in, so they are
  // rebuilt rather than just repainted.
  syncEmpty();
  update();
}

// Switches the mode under a snapshot of the old look. The grab must come before setLightMode, or
// both sides of the fade would look alike. A page that is hidden or has no size switches without a
// fade.
void NativeReviewView::toggleLightMode() {
  if (isVisible() && width() > 0 && height() > 0) {
    // A fade still running is removed first, or grab() would capture it as part of the page.
    delete crossFade_;
    crossFade_ = new CrossFade(grab(), this);
  }
  store_.setLightMode(!store_.isLightMode());
  if (crossFade_) crossFade_->raise();
}

// Matches the overlay to the store's day by id. The same id keeps the grid, no day fades it out,
// and another id does both steps: going from day 1 to day 2, the old grid fades while the new one
// is built above it.
void NativeReviewView::syncDayGrid() {
  const std::optional<ReviewDayContext>& context = store_.dayContext();
  if (dayGrid_ && (!context || context->id != dayGrid_->context().id)) {
    // Closing fades the grid out; the deck comes back at once.
    ReviewDayGridOverlay* closing = dayGrid_;
    // Forgotten before the fade, so a new grid can take the member at once. The old one deletes
    // itself when its animation, which it owns, has finished.
    dayGrid_ = nullptr;
    closing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* fade = new QGraphicsOpacityEffect(closing);
    closing->setGraphicsEffect(fade);
    auto* out = new QPropertyAnimation(fade, "opacity", closing);
    out->setDuration(180);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::OutCubic);
    connect(out, &QPropertyAnimation::finished, closing, &QObject::deleteLater);
    out->start();
  }
  // While a day is open the deck column is not drawn (faded out, a little smaller) and takes
  // no pointer.
  const bool open = context.has_value();
  if (open) {
    // setGraphicsEffect takes ownership and deletes the effect set before, so repeated calls do
    // not pile them up, and passing null restores normal drawing.
    auto* hidden = new DSScaleFadeEffect(deckColumn_);
    hidden->setOpacity(0);
    hidden->setScale(0.94);
    deckColumn_->setGraphicsEffect(hidden);
  } else {
    deckColumn_->setGraphicsEffect(nullptr);
  }
  deckColumn_->setAttribute(Qt::WA_TransparentForMouseEvents, open);
  // With no day open there is nothing to build, and a grid still held here already shows the right
  // day.
  if (!open || dayGrid_) return;
  // The stage sits inside nested stacks, so its rectangle is mapped to page coordinates, the ones
  // the overlay is laid out in.
  const QRectF stage(stage_->mapTo(this, QPoint(0, 0)), QSizeF(stage_->size()));
  dayGrid_ = new ReviewDayGridOverlay(store_, *context, ReviewDayGrid::heroRect(stage), nullptr, this);
  dayGrid_->setGeometry(rect());
  dayGrid_->show();
  dayGrid_->raise();
  // The grid has just been raised over everything, so the notice is lifted back above it.
  notice_->raise();
}

// These children belong to no layout of the page, so they keep their old geometry unless placed
// here on each resize. The backdrop is also pushed to the bottom.
void NativeReviewView::placeOverlays() {
  backdrop_->setGeometry(rect());
  backdrop_->lower();
  phase_->setGeometry(rect());
  if (dayGrid_) dayGrid_->setGeometry(rect());
  if (crossFade_) crossFade_->setGeometry(rect());
  noticeSlide_->place();
  // Centres the fixed 260-point burst: on a page 1200 wide its left edge is at 470.
  spark_->move((width() - spark_->width()) / 2, (height() - spark_->height()) / 2);
}

QRect NativeReviewView::noticeRestingRect() const {
  // 18 points below the page's top, centred, 34 high.
  const int width = notice_->fontMetrics().horizontalAdvance(notice_->text()) + 28 + 2;
  return {(this->width() - width) / 2, 18, width, 34};
}

// The plain canvas colour lies beneath the backdrop and shows wherever that leaves the page
// uncovered.
void NativeReviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ReviewPalette(store_.isLightMode()).canvas());
}

void NativeReviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

void NativeReviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Paired with the stop in hideEvent, so the monitor handles input only while the page is shown.
  input_->start();
  // No text field of the window keeps the keys.
  if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window()) focus->clearFocus();
  store_.pageShown();
}

void NativeReviewView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  input_->stop();
  // Tells the store after input has stopped, so no further gesture or key from the monitor follows
  // the hide.
  store_.pageHidden();
}
