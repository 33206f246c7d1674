/*
 * Shows a review store's state in the deck's header and passes the user's choices back to that
 * store. The constructor creates the widgets once; after that a new width runs from resizeEvent to
 * relayout, a new appearance goes through syncPalette, and a new group or position through sync.
 * These steps nest: syncPalette ends in sync, and sync ends in syncShareButton. Of the store's
 * signals just the source mode change is connected here, so other changes reach the screen when
 * sync or syncPalette is called.
 */
#include "ReviewTopBar.h"

#include "NativeReviewStore.h"
#include "ReviewSharePresenter.h"
#include "ReviewSourcePickerPill.h"
#include "ReviewStackPaths.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"
#include "gallery/NativeGalleryStore.h"
#include "gallery/NextStepHandoffMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The #AARRGGBB form keeps the alpha channel, which style sheets accept; the default name() would
// drop it and turn translucent colours solid.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

// The deck's glass capsule (and circle) where the system offers no glass: a soft fill and a
// fine stroke.
QColor glassFill(const ReviewPalette& palette) {
  return palette.isLight() ? QColor::fromRgbF(1, 1, 1, 0.88f) : QColor::fromRgbF(0, 0, 0, 0.42f);
}
// With glassFill this feeds both the style sheets and the hand-off menu's face in sync, so a
// change here keeps the two kinds of control alike.
QColor glassStroke(const ReviewPalette& palette) {
  return palette.isLight() ? QColor::fromRgbF(0, 0, 0, 0.09f) : QColor::fromRgbF(1, 1, 1, 0.14f);
}
// Returns bare declarations with a closing semicolon, so a caller wraps them in its own selector
// and can add more, such as padding, right behind them.
QString glass(const ReviewPalette& palette, qreal radius) {
  return QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
      .arg(css(glassFill(palette)), css(glassStroke(palette)))
      .arg(radius);
}

// The position within the group as a warm capsule over a faint track.
class ReviewProgressBar : public QWidget {
 public:
  // The bar keeps no position of its own: each paint reads the store, which must therefore outlive
  // it, and sync asks for the repaint.
  ReviewProgressBar(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("review.header.progress"));
    setAccessibleName(QStringLiteral("进度"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ReviewPalette palette(store_.isLightMode());
    const QRectF track = rect();
    // Half the height as radius gives round ends, 1.5 for the 3-point height set in relayout.
    const qreal r = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.divider());
    painter.drawRoundedRect(track, r, r);
    const int count = static_cast<int>(store_.items().size());
    // The index counts from zero, so the first of 20 items fills 1/20 and the last fills the whole
    // track. An empty group is caught before the division.
    const qreal fraction = count == 0 ? 0 : (store_.index() + 1.0) / count;
    // A minimum of 4 points keeps the start visible: the first of 50 items on a 108-point track
    // would otherwise be about 2 points wide.
    const QRectF fill(0, 0, std::max(track.width() * fraction, 4.0), track.height());
    // The gradient spans the filled part, not the track, so its strongest colour sits at the
    // current position.
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0, ColorMix::withAlpha(palette.warm(), 0.6));
    gradient.setColorAt(1, ColorMix::withAlpha(palette.warm(), 0.96));
    painter.setBrush(gradient);
    painter.drawRoundedRect(fill, r, r);
  }

 private:
  NativeReviewStore& store_;
};

// Gives the buttons their common shape; colours follow in syncPalette. Without a focus policy a
// click leaves the keyboard focus where it was, and the height of 32 matches the corner radius of
// 16 used there.
QToolButton* glassButton(const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(32);
  return button;
}

// Takes every item out of a row without deleting its widgets.
void empty(QBoxLayout* row) {
  while (QLayoutItem* item = row->takeAt(0)) {
    // Nested rows are emptied first, so that deleting one does not take its items along. The cast
    // holds because relayout nests only a QHBoxLayout; another kind of layout would need its own
    // handling.
    if (QLayout* inner = item->layout()) empty(static_cast<QBoxLayout*>(inner));
    if (!item->widget()) delete item;
  }
}

}  // namespace

// A width of zero or less counts as not yet measured and keeps the single row; 999 gives two rows,
// 1000 gives one.
bool ReviewTopBar::isCompactAt(qreal width) { return width > 0 && width < kCompactBelow; }

qreal ReviewTopBar::progressWidth(qreal width) {
  // With two rows the bar takes 24% of the width within 110 to 220: 600 gives 144, and 999 is
  // capped at 220.
  if (isCompactAt(width)) return std::min(std::max(width * 0.24, 110.0), 220.0);
  // On one row it shares the space with the title and the trailing controls, so it grows only with
  // the width beyond 840: 1000 gives 104, raised to 108; 1100 gives 169; from about 1148 on it
  // stays at 200.
  return std::min(std::max((width - 840) * 0.65, 108.0), 200.0);
}

ReviewTopBar::ReviewTopBar(NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("review.header"));

  titleBlock_ = new QWidget(this);
  titleBlock_->setObjectName(QStringLiteral("review.header.title"));
  auto* block = new QVBoxLayout(titleBlock_);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(3);
  title_ = new QLabel(QStringLiteral("去留"), titleBlock_);
  title_->setFont(DS::Font::system(26, QFont::DemiBold, DS::Font::Design::Rounded));
  group_ = new QLabel(titleBlock_);
  group_->setObjectName(QStringLiteral("review.header.group"));
  group_->setFont(DS::Font::system(11, QFont::Normal, DS::Font::Design::Monospaced));
  block->addWidget(title_);
  block->addWidget(group_);

  // The tour spotlights the pill by its anchor; the pill itself carries the header's name.
  categoryHolder_ = new QWidget(this);
  categoryHolder_->setObjectName(QStringLiteral("review.month"));
  auto* holder = new QHBoxLayout(categoryHolder_);
  holder->setContentsMargins(0, 0, 0, 0);
  categoryButton_ = glassButton(QStringLiteral("review.header.category"), categoryHolder_);
  categoryButton_->setPopupMode(QToolButton::InstantPopup);
  categoryButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  categoryButton_->setIconSize(QSize(14, 14));
  categoryButton_->setFont(DS::Font::system(11, QFont::DemiBold));
  categoryMenu_ = new QMenu(categoryButton_);
  categoryButton_->setMenu(categoryMenu_);
  // The menu is filled each time it is about to open, so its counts and check marks match the
  // store at that moment and sync need not touch them.
  connect(categoryMenu_, &QMenu::aboutToShow, this, &ReviewTopBar::rebuildCategoryMenu);
  holder->addWidget(categoryButton_);

  counter_ = new QLabel(this);
  counter_->setObjectName(QStringLiteral("review.header.counter"));
  counter_->setFont(DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced));
  progress_ = new ReviewProgressBar(store_, this);

  trailing_ = new QWidget(this);
  trailing_->setObjectName(QStringLiteral("review.header.trailing"));
  trailingRow_ = new QHBoxLayout(trailing_);
  trailingRow_->setContentsMargins(0, 0, 0, 0);
  trailingRow_->setSpacing(8);
  sourcePill_ = new ReviewSourcePickerPill(trailing_);
  sourcePill_->setSelection(store_.sourceMode(), false);
  // A pick goes to the store, and the pill follows the store's signal in the next connection, so a
  // source changed elsewhere shows here too.
  connect(sourcePill_, &ReviewSourcePickerPill::picked, this, [this](ReviewSourceMode mode) { store_.setSourceMode(mode); });
  connect(&store_, &NativeReviewStore::sourceModeChanged, this, [this] { sourcePill_->setSelection(store_.sourceMode(), true); });
  lightSwitch_ = glassButton(QStringLiteral("review.header.appearance"), trailing_);
  lightSwitch_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  lightSwitch_->setIconSize(QSize(11, 11));
  lightSwitch_->setFont(DS::Font::system(11, QFont::Medium));
  connect(lightSwitch_, &QToolButton::clicked, this, &ReviewTopBar::lightModeToggleRequested);
  shareButton_ = glassButton(QStringLiteral("review.header.share"), trailing_);
  shareButton_->setFixedSize(32, 32);
  shareButton_->setIconSize(QSize(12, 12));
  // A context click is turned into a signal, which leads to showShareMenu; a plain click shares at
  // once.
  shareButton_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(shareButton_, &QToolButton::clicked, this, &ReviewTopBar::share);
  connect(shareButton_, &QWidget::customContextMenuRequested, this, &ReviewTopBar::showShareMenu);
  trailingRow_->addWidget(sourcePill_);
  trailingRow_->addWidget(lightSwitch_);
  trailingRow_->addWidget(shareButton_);
  // A fixed width leaves spare room to the expanding spacers in the rows instead of stretching the
  // controls.
  trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(70, 18, 22, 0);
  rows_->setSpacing(10);
  row1_ = new QHBoxLayout;
  row1_->setSpacing(12);
  row2_ = new QHBoxLayout;
  row2_->setSpacing(14);
  rows_->addLayout(row1_);
  rows_->addLayout(row2_);
  // No resize has arrived yet, so this lays out for kInitialWidth, 1100: one row and a progress
  // bar of 169 points.
  relayout();
  syncPalette();
  sync();
}

void ReviewTopBar::relayout() {
  const bool compact = isCompact();
  progress_->setFixedSize(int(std::lround(progressWidth(measuredWidth_))), 3);
  // The progress length follows each accepted width, but the rows are rebuilt only when the mode
  // flips. laidOut_ lets the first call through, since laidOutCompact_ starts as false and would
  // already match the wide layout.
  if (laidOut_ && compact == laidOutCompact_) return;
  laidOut_ = true;
  laidOutCompact_ = compact;
  // Both rows are cleared before either branch fills them. The widgets survive as children of the
  // bar, so each branch has to place all five again.
  empty(row1_);
  empty(row2_);
  if (compact) {
    row1_->addWidget(titleBlock_);
    row1_->addItem(new QSpacerItem(10, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    row1_->addWidget(trailing_);
    row2_->addWidget(categoryHolder_);
    row2_->addItem(new QSpacerItem(12, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    row2_->addWidget(counter_);
    row2_->addWidget(progress_);
  } else {
    row1_->addWidget(titleBlock_);
    row1_->addItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    // This inner row is made anew for each switch to the wide layout and deleted by empty on the
    // way back. The equal spacers around it share the free space.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(14);
    middle->addWidget(categoryHolder_);
    middle->addWidget(counter_);
    middle->addWidget(progress_);
    row1_->addLayout(middle);
    row1_->addItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    row1_->addWidget(trailing_);
  }
  rows_->setSpacing(compact ? 10 : 0);
  rows_->invalidate();
}

void ReviewTopBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A change within a point is not worth a new layout.
  if (std::abs(width() - measuredWidth_) <= 1) return;
  // The comparison is with the last accepted width, not the last event, so slow drags add up: from
  // 1100, 1101 is skipped and 1102 is taken.
  measuredWidth_ = width();
  relayout();
}

QString ReviewTopBar::counterText() const {
  const int count = static_cast<int>(store_.items().size());
  return QStringLiteral("%1 / %2").arg(count == 0 ? 0 : store_.index() + 1).arg(count);
}

QString ReviewTopBar::groupLine() const {
  return QStringLiteral("%1 · %2 张").arg(store_.groupTitle()).arg(store_.items().size());
}

void ReviewTopBar::sync() {
  group_->setText(groupLine());
  // The title and the group line read as one element.
  titleBlock_->setAccessibleName(QStringLiteral("去留 · ") + groupLine());
  counter_->setText(counterText());
  progress_->update();
  const ReviewCategory category = store_.categoryFilter();
  categoryButton_->setText(ReviewCategories::title(category));
  categoryButton_->setIcon(QIcon(SymbolRegistry::pixmap(ReviewCategories::icon(category), 10,
                                                        ReviewPalette(store_.isLightMode()).text(), devicePixelRatioF())));
  // The hand-off names the group, so a new group gets a new menu; it stands third.
  if (!handoff_ || handoffTitle_ != store_.groupTitle()) {
    // Deleting the old menu also takes it out of the row, so the insertion at index 2 below lands
    // after the pill and the switch and before the share button.
    delete handoff_;
    handoffTitle_ = store_.groupTitle();
    handoff_ = new NextStepHandoffMenu(HandoffSource::reviewKeptSet, handoffTitle_,
                                       [this] { return store_.deck().keptStackFilePaths(); }, true, trailing_, 32);
    handoff_->setHorizontalPadding(11);
    trailingRow_->insertWidget(2, handoff_);
  }
  // On the deck's glass in its own palette, like the controls beside it.
  const ReviewPalette palette(store_.isLightMode());
  // Face, colours and count are set outside the branch above, because they can change while the
  // group's title stays the same.
  handoff_->setFace(DSPillButton::Face{glassFill(palette), glassStroke(palette), 1, palette.secondaryText()});
  handoff_->setMenuColors(palette.menu());
  handoff_->setCount(store_.deck().keepCount());
  syncShareButton();
}

void ReviewTopBar::syncShareButton() {
  const GalleryStack* front = store_.current();
  const ReviewPalette palette(store_.isLightMode());
  // Disabled while a file is being prepared, so a second click cannot start another share.
  shareButton_->setEnabled(front && !preparingShare_);
  shareButton_->setToolTip(front && ReviewStackPaths::isApplePhotoAsset(*front) ? QStringLiteral("分享系统相册照片")
                                                                             : QStringLiteral("分享原片"));
  shareButton_->setAccessibleName(shareButton_->toolTip());
  if (preparingShare_) {
    shareButton_->setIcon(QIcon());
    // sync may run several times during one preparation, so an existing spinner is kept.
    if (!shareSpinner_) {
      shareSpinner_ = new DSActivitySpinner(12, palette.secondaryText(), shareButton_);
      shareSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
      shareSpinner_->move((shareButton_->width() - shareSpinner_->sizeHint().width()) / 2,
                          (shareButton_->height() - shareSpinner_->sizeHint().height()) / 2);
    }
    shareSpinner_->show();
    return;
  }
  // Clearing the pointer along with the spinner lets the next preparation create a new one.
  delete std::exchange(shareSpinner_, nullptr);
  // Without a front card the palette's own alpha is scaled, not replaced: an alpha of 0.5 becomes
  // 0.21.
  const QColor ink = front ? palette.secondaryText() : ColorMix::withAlpha(palette.subtleText(), palette.subtleText().alphaF() * 0.42);
  // The icon is drawn in its own colour even while the button is disabled.
  QIcon icon;
  const QPixmap symbol = SymbolRegistry::pixmap(QStringLiteral("square.and.arrow.up"), 12, ink, devicePixelRatioF());
  icon.addPixmap(symbol, QIcon::Normal);
  icon.addPixmap(symbol, QIcon::Disabled);
  shareButton_->setIcon(icon);
}

QCoro::Task<> ReviewTopBar::share() {
  const GalleryStack* front = store_.current();
  if (!front || preparingShare_) co_return;
  // The bar can be destroyed while the file is being prepared; this pointer then turns null, and
  // the coroutine ends before it touches a member.
  QPointer<ReviewTopBar> self(this);
  preparingShare_ = true;
  syncShareButton();
  const QString file = co_await store_.shareableFile(*front);
  if (!self) co_return;
  preparingShare_ = false;
  syncShareButton();
  // An empty path means there is nothing to share; the button is already back to normal by then.
  if (!file.isEmpty()) ReviewSharePresenter::showPicker(window(), file, store_.gallery());
}

void ReviewTopBar::showShareMenu(const QPoint& at) {
  const GalleryStack* front = store_.current();
  // Only a local photo has a file of its own to show.
  if (!front || ReviewStackPaths::isApplePhotoAsset(*front)) return;
  auto* menu = new QMenu(shareButton_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The action fires later, when the front card may be another one, so it captures a copy of the
  // stack and not the store's pointer.
  const GalleryStack stack = *front;
  connect(menu->addAction(QStringLiteral("在文件管理器中显示")), &QAction::triggered, this,
          [this, stack] { store_.gallery().reveal({stack}); });
  menu->popup(shareButton_->mapToGlobal(at));
}

void ReviewTopBar::syncPalette() {
  const ReviewPalette palette(store_.isLightMode());
  const bool light = store_.isLightMode();
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.text())));
  group_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted())));
  counter_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.secondaryText())));
  categoryButton_->setStyleSheet(QStringLiteral("QToolButton { color: %1; %2 padding: 0 12px; }"
                                                "QToolButton::menu-indicator { image: none; }")
                                     .arg(css(palette.text()), glass(palette, 16)));
  // The switch names the other appearance.
  const QString mode = light ? QStringLiteral("moon.fill") : QStringLiteral("sun.max.fill");
  lightSwitch_->setIcon(QIcon(SymbolRegistry::pixmap(mode, 11, palette.secondaryText(), devicePixelRatioF())));
  lightSwitch_->setText(light ? QStringLiteral("暗房") : QStringLiteral("明亮"));
  lightSwitch_->setToolTip(light ? QStringLiteral("切换到暗房模式") : QStringLiteral("切换到明亮画廊模式"));
  lightSwitch_->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; %2 padding: 0 11px; }").arg(css(palette.secondaryText()), glass(palette, 16)));
  shareButton_->setStyleSheet(QStringLiteral("QToolButton { %1 }").arg(glass(palette, 16)));
  // The spinner's colour is fixed when it is created. Dropping it here makes the closing sync
  // build one in the new palette if a share is still being prepared.
  delete std::exchange(shareSpinner_, nullptr);
  sourcePill_->setLightMode(light);
  // Comes last because it redraws the category icon, the hand-off menu and the share icon, whose
  // colours are not set by the style sheets above.
  sync();
}

void ReviewTopBar::rebuildCategoryMenu() {
  // Clearing deletes the menu's old actions and their connections with them, so repeated openings
  // do not pile up handlers.
  categoryMenu_->clear();
  categoryMenu_->addSection(QStringLiteral("相簿分类"));
  for (ReviewCategory category : ReviewCategories::allCases) {
    const int count = store_.filterCounts().value(category, 0);
    QAction* action = categoryMenu_->addAction(QStringLiteral("%1 · %2").arg(ReviewCategories::title(category)).arg(count));
    action->setCheckable(true);
    action->setChecked(category == store_.categoryFilter());
    // The unfiltered choice stays available even at a count of zero, so a filter can be lifted
    // again; a category missing from the counts reads as zero and is disabled.
    action->setEnabled(category == ReviewCategory::all || count > 0);
    connect(action, &QAction::triggered, this, [this, category] { store_.setCategoryFilter(category); });
  }
  categoryMenu_->addSection(QStringLiteral("每组数量"));
  for (int size : {10, 20, 30, 50}) {
    QAction* action = categoryMenu_->addAction(QStringLiteral("%1 张").arg(size));
    action->setCheckable(true);
    action->setChecked(size == store_.groupSize());
    connect(action, &QAction::triggered, this, [this, size] { store_.setGroupSize(size); });
  }
  categoryMenu_->addSection(QStringLiteral("按月份换一组"));
  connect(categoryMenu_->addAction(QStringLiteral("换一组（随机）")), &QAction::triggered, this, [this] { store_.buildDeck(); });
  connect(categoryMenu_->addAction(QStringLiteral("换一批（同月）")), &QAction::triggered, this,
          [this] { store_.reshuffleCurrent(); });
  const std::vector<ReviewMonthOption> months = store_.monthOptions();
  // At most the first eight months are offered, in the store's order. If the current group is not
  // among them, no month is checked.
  for (size_t i = 0; i < months.size() && i < 8; ++i) {
    const ReviewMonthOption option = months[i];
    QAction* action = categoryMenu_->addAction(QStringLiteral("%1 · %2 张").arg(option.label).arg(option.count));
    action->setCheckable(true);
    action->setChecked(option.key == store_.deck().groupKey());
    // The key is captured by value, because the list of months is local and gone by the time the
    // action fires.
    connect(action, &QAction::triggered, this, [this, key = option.key] { store_.loadGroup(key); });
  }
  categoryMenu_->addSeparator();
  connect(categoryMenu_->addAction(QStringLiteral("全部留下")), &QAction::triggered, this,
          [this] { store_.keepAllAndSummarize(); });
  connect(categoryMenu_->addAction(QStringLiteral("结束回顾")), &QAction::triggered, this, [this] { store_.showSummary(); });
  categoryMenu_->addSeparator();
  connect(categoryMenu_->addAction(QStringLiteral("重新载入图库")), &QAction::triggered, this,
          [this] { store_.gallery().loadInitialIfNeeded(); });
}
