/*
 * Shows the strip below the grid as one of two bars held in a stacked layout: a status and column
 * bar, and a capsule for the batch selection. The store holds the state. Clicks, slider moves and
 * shortcuts call the store or the host's actions, and the store's change signals come back through
 * refresh(), which switches the bar and fills it from the store. Two springs hold the only visual
 * state kept here, the footer height and the tint of the fill switch. Both bars must be built
 * before the first refresh(), which writes straight into their widgets.
 */
#include "NativeGalleryFooter.h"

#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"
#include "NativeGalleryStore.h"
#include "NextStepHandoffMenu.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr qint64 kMinColumns = 4;
constexpr qint64 kMaxColumns = 10;
// The footer moves between these two heights. The batch height has to hold the 50 px capsule and
// its 8 px margins above and below, 66 in all.
constexpr int kNormalHeight = 40;
constexpr int kBatchHeight = 68;

using GalleryWidgetStyle::rgba;
using GalleryWidgetStyle::setOpacity;

// The rounded buttons of the batch bar on the control background.
QPushButton* plainButton(const QString& title, const QString& symbol, qreal fontSize, int height, int padH) {
  // A symbol the registry doesn't know leaves the button with its title alone. The colours are
  // resolved to fixed values while the style sheet is put together, and the disabled state only
  // swaps the text colour.
  auto* b = new QPushButton(title);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFont(DS::Font::system(fontSize, QFont::Medium));
  b->setFixedHeight(height);
  if (SymbolRegistry::contains(symbol)) b->setIcon(QIcon(SymbolRegistry::pixmap(symbol, 13, DS::System::label.current(), 2)));
  const QColor label = DS::System::label.current();
  QColor stroke = label;
  stroke.setAlphaF(0.09);
  QColor background = QPalette().color(QPalette::Button);
  background.setAlphaF(0.72);
  QColor disabled = DS::System::secondaryLabel.current();
  b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 %1px; border-radius: 7px; background: %2; border: 1px solid %3; color: %4; }"
                                  "QPushButton:disabled { color: %5; }")
                       .arg(padH)
                       .arg(rgba(background), rgba(stroke), rgba(label), rgba(disabled)));
  return b;
}
}  // namespace

// 14 is the smallest plus the largest column count, so the range 4 to 10 maps onto itself
// reversed: 4 columns give 10, 10 columns give 4. A change to either limit has to change this sum
// here, in columnsForSlider() and in the slider's range.
int NativeGalleryFooter::sliderValue(qint64 columns) { return int(14 - columns); }

// Reverses sliderValue(), rounding to the nearest step before the subtraction and clamping after
// it. A value of 7.6 rounds to 8 and gives 6 columns; a value of 2 gives 12, which is held at 10.
qint64 NativeGalleryFooter::columnsForSlider(double value) {
  return std::clamp<qint64>(14 - qint64(std::lround(value)), kMinColumns, kMaxColumns);
}

// The count is written in the default locale's number format. Zero turns the line into a hint on
// how to start selecting.
QString NativeGalleryFooter::selectionTitle(qint64 selectedCount) {
  return selectedCount > 0 ? QStringLiteral("已选 ") + QLocale().toString(selectedCount) + QStringLiteral(" 组")
                           : QStringLiteral("点击照片或按 Ctrl+A 开始多选");
}

QString NativeGalleryFooter::selectionDetail(qint64 selectedCount, qint64 loadedCount) {
  return selectedCount > 0 ? QStringLiteral("已加载 ") + QLocale().toString(loadedCount) + QStringLiteral(" 组 · Ctrl+A 全选")
                           : QStringLiteral("Shift 连选 · 空格勾选");
}

// The list can be longer than the number of stacks: two stacks of which one has a RAW file give
// three paths. Callers that need the number of photos must therefore count the stacks. A RAW entry
// without a path, or with an empty one, is left out.
QStringList NativeGalleryFooter::handoffPaths(const std::vector<GalleryStack>& stacks) {
  QStringList paths;
  for (const auto& stack : stacks) {
    paths << stack.filePath();
    if (stack.rawInfo && stack.rawInfo->filePath && !stack.rawInfo->filePath->isEmpty()) paths << *stack.rawInfo->filePath;
  }
  return paths;
}

// A move already running blocks a second one, and a store that is showing its snapshot blocks the
// move whatever is selected.
bool NativeGalleryFooter::trashActive(qint64 selectedCount, bool isTrashing, bool isShowingSnapshot) {
  return selectedCount > 0 && !isTrashing && !isShowingSnapshot;
}

// Both springs start at the value that fits the store's present state, so a footer created during
// batch selection begins at 1 and has no opening movement to play. The actions may be empty
// functions; they are checked before each call.
NativeGalleryFooter::NativeGalleryFooter(NativeGalleryStore& store, Actions actions, QWidget* parent)
    : QWidget(parent),
      store_(store),
      actions_(std::move(actions)),
      layouts_(new QStackedLayout(this)),
      batchProgress_(new DSSpringValue(DSAnimation::spring(0.22, 0.85), [this] {
        // Halfway through the swap this gives 40 + 28 × 0.5 = 54 px. The value isn't clamped, so
        // the height follows the spring wherever it goes.
        setFixedHeight(int(std::lround(kNormalHeight + (kBatchHeight - kNormalHeight) * batchProgress_->value())));
      }, this, store.isBatchSelecting() ? 1 : 0)),
      fillTint_(new DSSpringValue(DSAnimation::spring(0.18, 0.85), [this] { styleFillSwitch(); }, this,
                                  store.aspectFillMode() ? 0 : 1)) {
  normal_ = buildNormalBar();
  batch_ = buildBatchBar();
  layouts_->addWidget(normal_);
  layouts_->addWidget(batch_);

  // Ctrl stands in for Command; the shortcuts act only while the footer is shown.
  auto* smaller = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), this);
  // Both shortcuts ask the matching button whether it is enabled, so the keys stop at the same
  // column limits as the mouse.
  auto* larger = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
  connect(smaller, &QShortcut::activated, this, [this] { if (minus_->isEnabled()) stepColumns(+1); });
  connect(larger, &QShortcut::activated, this, [this] { if (plus_->isEnabled()) stepColumns(-1); });

  // The braced list deduces a single member pointer type, so a signal with different parameters
  // can't be added here and needs its own connect. Each signal triggers a whole refresh, which
  // spares the handlers from knowing what depends on what.
  for (auto signal : {&NativeGalleryStore::isBatchSelectingChanged, &NativeGalleryStore::isLoadingChanged,
                      &NativeGalleryStore::isLoadingMoreChanged, &NativeGalleryStore::hasMoreChanged,
                      &NativeGalleryStore::stacksChanged, &NativeGalleryStore::totalStacksChanged,
                      &NativeGalleryStore::queryChanged, &NativeGalleryStore::aspectFillModeChanged,
                      &NativeGalleryStore::gridColumnsChanged, &NativeGalleryStore::selectedIDsChanged,
                      &NativeGalleryStore::isTrashingChanged, &NativeGalleryStore::isShowingSnapshotChanged}) {
    connect(&store_, signal, this, &NativeGalleryFooter::refresh);
  }
  // The switch and texts carry colours of the appearance they were styled in.
  connect(&Appearance::shared(), &Appearance::changed, this, &NativeGalleryFooter::refresh);
  refresh();
}

// Only creates and connects the widgets; texts, colours and enabled states come from
// refreshNormal(). The bar has no parent yet and gets one when the constructor adds it to the
// stacked layout.
QWidget* NativeGalleryFooter::buildNormalBar() {
  auto* bar = new QWidget;
  bar->setToolTip(QStringLiteral("键盘：方向键移动 · Shift 连选 · 空格勾选 · Ctrl+A 全选 · Ctrl+Backspace 删除 · Esc 退出"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(int(DS::Layout::headerH), 0, int(DS::Layout::headerH), 0);
  row->setSpacing(10);
  // The spinner and the indicator after it are both 14 by 14 and are shown in turn, so the status
  // text keeps its place when loading starts or ends.
  spinner_ = new DSActivitySpinner(14, DS::System::secondaryLabel);
  spinner_->setFixedSize(14, 14);
  row->addWidget(spinner_);
  indicator_ = new GallerySymbolView(QStringLiteral("checkmark"), 10.5, DS::System::secondaryLabel, QSize(14, 14));
  row->addWidget(indicator_);
  status_ = new QLabel;
  status_->setFont(DS::Font::system(10.5, QFont::Medium));
  row->addWidget(status_);
  row->addStretch(1);

  fillSwitch_ = new QPushButton;
  fillSwitch_->setFocusPolicy(Qt::NoFocus);
  fillSwitch_->setFlat(true);
  fillSwitch_->setFixedHeight(24);
  fillSwitch_->setFont(DS::Font::system(10.5, QFont::Medium));
  // The click changes the store alone. The switch gets its new look when aspectFillModeChanged
  // brings refresh().
  connect(fillSwitch_, &QPushButton::clicked, this, [this] { store_.setAspectFillMode(!store_.aspectFillMode()); });
  row->addWidget(fillSwitch_);

  auto* control = new QWidget;
  control->setFixedHeight(24);
  auto* columns = new QHBoxLayout(control);
  columns->setContentsMargins(9, 0, 9, 0);
  columns->setSpacing(6);
  auto makeStep = [](const QString& glyph, const QString& tip) {
    auto* b = new QPushButton(glyph);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFlat(true);
    b->setFixedSize(16, 16);
    b->setFont(DS::Font::system(11, QFont::DemiBold));
    b->setToolTip(tip);
    return b;
  };
  minus_ = makeStep(QStringLiteral("−"), QStringLiteral("缩小缩略图（Ctrl+-）"));
  plus_ = makeStep(QStringLiteral("+"), QStringLiteral("放大缩略图（Ctrl+=）"));
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setFocusPolicy(Qt::NoFocus);
  // Works out as 4 to 10, with the largest column count at the left end.
  slider_->setRange(int(14 - kMaxColumns), int(14 - kMinColumns));
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  slider_->setFixedWidth(82);
  columns_ = new QLabel;
  columns_->setFont(DS::Font::system(9.5, QFont::Medium, DS::Font::Design::Monospaced));
  columns_->setFixedWidth(26);
  columns_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  columns->addWidget(minus_);
  columns->addWidget(slider_);
  columns->addWidget(plus_);
  columns->addWidget(columns_);
  row->addWidget(control);
  // Minus adds a column, because more columns in a row make smaller thumbnails; plus takes one
  // away.
  connect(minus_, &QPushButton::clicked, this, [this] { stepColumns(+1); });
  connect(plus_, &QPushButton::clicked, this, [this] { stepColumns(-1); });
  // The comparison keeps a slider position that already matches the store from being written back
  // to it.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    const qint64 columns = columnsForSlider(value);
    if (columns != store_.gridColumns()) store_.setGridColumns(columns);
  });
  return bar;
}

// Builds the capsule's contents, while its glass background is drawn by the footer's own
// paintEvent(). As with the normal bar, the state is filled in later, by refreshBatch().
QWidget* NativeGalleryFooter::buildBatchBar() {
  auto* outer = new QWidget;
  auto* outerRow = new QHBoxLayout(outer);
  outerRow->setContentsMargins(16, 8, 16, 8);
  auto* capsule = new QWidget;
  // paintEvent() looks the capsule up by this name and uses the result without a null check, so
  // both strings have to change together. The same holds for the divider's name below.
  capsule->setObjectName(QStringLiteral("batchCapsule"));
  capsule->setFixedHeight(50);
  outerRow->addWidget(capsule);
  auto* row = new QHBoxLayout(capsule);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);

  auto* status = new QWidget;
  status->setMinimumWidth(210);
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->setSpacing(9);
  auto* badge = new GallerySymbolView(QStringLiteral("checkmark.circle.fill"), 12, DS::Color::accent, QSize(24, 24));
  badge->setBadge(GallerySymbolView::Badge::Circle, DS::Color::accentSoft);
  statusRow->addWidget(badge);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(1);
  selectionTitle_ = new QLabel;
  selectionTitle_->setFont(DS::Font::system(13, QFont::DemiBold));
  selectionDetail_ = new QLabel;
  selectionDetail_->setFont(DS::Font::system(10.5));
  lines->addWidget(selectionTitle_);
  lines->addWidget(selectionDetail_);
  statusRow->addLayout(lines);
  statusRow->addStretch(1);
  row->addWidget(status);

  // A plain widget that paints nothing itself: it reserves the place in the row, and paintEvent()
  // draws the line at its position.
  auto* divider = new QWidget;
  divider->setObjectName(QStringLiteral("batchDivider"));
  divider->setFixedSize(1, 24);
  row->addWidget(divider);
  selectAll_ = plainButton(QStringLiteral("全选已加载"), QString(), 11, 26, 9);
  selectAll_->setToolTip(QStringLiteral("选择当前已加载的全部照片"));
  clear_ = plainButton(QStringLiteral("清除"), QString(), 11, 26, 9);
  clear_->setToolTip(QStringLiteral("清空当前选择，保留批量模式"));
  row->addWidget(selectAll_);
  row->addWidget(clear_);
  row->addStretch(1);
  preview_ = plainButton(QStringLiteral("快速查看"), QStringLiteral("eye"), 11.5, 28, 10);
  reveal_ = plainButton(QStringLiteral("在文件管理器"), QStringLiteral("folder"), 11.5, 28, 10);
  editTime_ = plainButton(QStringLiteral("改时间"), QStringLiteral("clock.arrow.circlepath"), 11.5, 28, 10);
  row->addWidget(preview_);
  row->addWidget(reveal_);
  row->addWidget(editTime_);
  // The callback reads the store's selection whenever it is called, so the paths belong to the
  // selection of that moment and not to the one at build time.
  nextStep_ = new NextStepHandoffMenu(
      HandoffSource::gallerySelection, QStringLiteral("照片库选中"),
      [this] { return handoffPaths(store_.selectedStacks()); }, true, nullptr, 30);
  row->addWidget(nextStep_);

  trash_ = new QPushButton;
  trash_->setFocusPolicy(Qt::NoFocus);
  trash_->setFixedHeight(30);
  trash_->setFont(DS::Font::system(12, QFont::DemiBold));
  trash_->setIconSize(QSize(13, 13));
  // The spinner is a child of the button and sits in no layout, so refreshBatch() has to place it
  // by hand.
  trashSpinner_ = new DSActivitySpinner(13, DS::System::red, trash_);
  trashSpinner_->setFixedSize(13, 13);
  trashSpinner_->hide();
  row->addWidget(trash_);

  // Select all and clear go straight to the store. Preview, reveal and edit time belong to the
  // host, and a click on one whose action isn't set does nothing.
  connect(selectAll_, &QPushButton::clicked, &store_, &NativeGalleryStore::selectAllVisible);
  connect(clear_, &QPushButton::clicked, &store_, &NativeGalleryStore::clearSelection);
  connect(preview_, &QPushButton::clicked, this, [this] { if (actions_.previewSelection) actions_.previewSelection(); });
  connect(reveal_, &QPushButton::clicked, this, [this] { if (actions_.revealSelection) actions_.revealSelection(); });
  connect(editTime_, &QPushButton::clicked, this, [this] { if (actions_.editTime) actions_.editTime(); });
  connect(trash_, &QPushButton::clicked, this, [this] { store_.requestTrash(); });
  return outer;
}

// Tells which bar is shown, not how far the swap has come: it is already true while
// batchProgress() is still on its way to 1.
bool NativeGalleryFooter::isBatchBar() const { return layouts_->currentWidget() == batch_; }

// The clamp makes a step at either end harmless: from 10 columns, +1 stays at 10.
void NativeGalleryFooter::stepColumns(int delta) {
  store_.setGridColumns(std::clamp<qint64>(store_.gridColumns() + delta, kMinColumns, kMaxColumns));
}

qreal NativeGalleryFooter::batchProgress() const { return batchProgress_->value(); }
qreal NativeGalleryFooter::fillTint() const { return fillTint_->value(); }
bool NativeGalleryFooter::isAnimating() const { return batchProgress_->isAnimating() || fillTint_->isAnimating(); }

// Hidden, or with reduced motion, the footer takes its new state at once.
bool NativeGalleryFooter::animates() const { return isVisible() && !Appearance::shared().reduceMotion(); }

// The bar is switched first, then the height spring gets its target, then the visible bar alone is
// filled. The hidden bar keeps its old contents until a later refresh shows it, so nothing should
// read current state from its widgets.
void NativeGalleryFooter::refresh() {
  const bool batch = store_.isBatchSelecting();
  layouts_->setCurrentWidget(batch ? batch_ : normal_);
  // The new bar is there at once; the footer springs to its height.
  batchProgress_->setTarget(batch ? 1 : 0, animates());
  // Without a running spring the exact height is set here, so a footer that is hidden or uses
  // reduced motion doesn't depend on the spring's callback for its size.
  if (!batchProgress_->isAnimating()) setFixedHeight(batch ? kBatchHeight : kNormalHeight);
  if (batch) {
    refreshBatch();
  } else {
    refreshNormal();
  }
  // The background, the capsule and the hairlines are painted by the footer itself and depend on
  // the bar shown, so it needs a repaint besides the changes to its children.
  update();
}

void NativeGalleryFooter::refreshNormal() {
  // The first load and the loading of further pages look the same here: either one shows the
  // spinner in place of the symbol.
  const bool loading = store_.isLoading() || store_.isLoadingMore();
  spinner_->setVisible(loading);
  indicator_->setVisible(!loading);
  // The accent arrow says that the store has more to load, the grey checkmark that it has nothing
  // further.
  indicator_->setSymbol(store_.hasMore() ? QStringLiteral("arrow.down") : QStringLiteral("checkmark"));
  indicator_->setColor(store_.hasMore() ? DS::Color::accent : DS::System::secondaryLabel);
  status_->setText(store_.statusText());
  GalleryWidgetStyle::setTextColor(status_, DS::System::secondaryLabel);
  GalleryWidgetStyle::setTextColor(columns_, DS::System::secondaryLabel);

  const bool fill = store_.aspectFillMode();
  fillSwitch_->setText(fill ? QStringLiteral("方格") : QStringLiteral("原比例"));
  const QColor fg = fill ? DS::System::secondaryLabel.current() : DS::Color::accent.current();
  const QString symbol = fill ? QStringLiteral("square.grid.2x2") : QStringLiteral("rectangle.arrowtriangle.2.inward");
  fillSwitch_->setIcon(SymbolRegistry::contains(symbol) ? QIcon(SymbolRegistry::pixmap(symbol, 10, fg, 2)) : QIcon());
  fillSwitch_->setToolTip(fill ? QStringLiteral("切换到原比例完整构图") : QStringLiteral("切换到经典方格铺满"));
  // The text, icon and text colour change at once; only the tint behind them springs.
  fillTint_->setTarget(fill ? 0 : 1, animates());
  // Called directly as well as from the spring, because a change of appearance alters the colours
  // without moving the tint.
  styleFillSwitch();

  const qint64 columns = store_.gridColumns();
  // These literals are the column limits in another form: minus stops at 10 and plus at 4. They
  // have to follow kMaxColumns and kMinColumns.
  minus_->setEnabled(columns <= 9);
  plus_->setEnabled(columns >= 5);
  {
    // Without the blocker, showing the store's value could change it. A store holding 12 columns
    // would ask for slider position 2, the slider would hold that at 4, and its valueChanged would
    // write 10 columns back.
    const QSignalBlocker block(slider_);
    slider_->setValue(sliderValue(columns));
  }
  slider_->setToolTip(QStringLiteral("拖动调整每行显示张数（当前 %1 列）").arg(columns));
  columns_->setText(QString::number(columns) + QStringLiteral("列"));
}

// Runs on every tick of the tint spring. The tint is clamped before it becomes an opacity, so an
// overshoot can't pass 0.2; at a value of 0.5 the background has an opacity of 0.1.
void NativeGalleryFooter::styleFillSwitch() {
  const QColor fg = store_.aspectFillMode() ? DS::System::secondaryLabel.current() : DS::Color::accent.current();
  const QColor tint = DS::Color::accent.withOpacity(0.2 * std::clamp(fillTint_->value(), 0.0, 1.0)).current();
  fillSwitch_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 9px; border-radius: 12px; color: %1; background: %2; "
                                            "border: 1px solid %3; }")
                                 .arg(rgba(fg), rgba(tint), rgba(DS::Color::hairline.current())));
}

void NativeGalleryFooter::refreshBatch() {
  // Two counts are used on purpose. The title, clear and the trash button follow the number of
  // selected IDs, while preview, reveal, edit time and the hand-off menu follow the stacks the
  // store returns for them, since they need the photos themselves.
  const qint64 selected = store_.selectedIDs().size();
  const auto selectedStacks = store_.selectedStacks();
  const qint64 loadedSelected = qint64(selectedStacks.size());
  selectionTitle_->setText(selectionTitle(selected));
  selectionDetail_->setText(selectionDetail(selected, qint64(store_.stacks().size())));
  GalleryWidgetStyle::setTextColor(selectionTitle_, selected > 0 ? DS::System::label : DS::System::secondaryLabel);
  GalleryWidgetStyle::setTextColor(selectionDetail_, DS::System::secondaryLabel);

  selectAll_->setEnabled(!store_.stacks().empty());
  clear_->setEnabled(selected > 0);
  for (QPushButton* b : {selectAll_, clear_}) setOpacity(b, b->isEnabled() ? 1 : 0.55);
  // Without an editTime action the answer is no. With one it is yes, unless the host also supplied
  // canEditTime and that says no. The result is asked anew at each refresh and isn't watched in
  // between.
  const bool canEditTime = actions_.editTime && (!actions_.canEditTime || actions_.canEditTime());
  for (QPushButton* b : {preview_, reveal_, editTime_}) {
    b->setEnabled(loadedSelected > 0 && (b != editTime_ || canEditTime));
    setOpacity(b, b->isEnabled() ? 1 : 0.42);
  }
  editTime_->setToolTip(canEditTime ? QStringLiteral("批量修改所选照片的拍摄时间")
                                    : QStringLiteral("批量修改拍摄时间将在后续版本提供"));
  nextStep_->setCount(loadedSelected);

  const bool trashing = store_.isTrashing();
  // Also false while a move is running, so the button is disabled and paler for as long as its
  // spinner turns.
  const bool active = trashActive(selected, trashing, store_.isShowingSnapshot());
  trash_->setEnabled(active);
  trash_->setText(trashing ? QStringLiteral("正在移到回收站…") : QStringLiteral("移到回收站"));
  const QColor red = DS::System::red.current();
  QColor fg = red;
  fg.setAlphaF(active ? 1 : 0.45);
  // While the move runs a red spinner turns where the symbol stands.
  if (trashing) {
    // 26 px at a pixel ratio of 2 is a transparent icon of 13 by 13, the size of the trash symbol,
    // so the title leaves room for the spinner laid over it.
    QPixmap room(QSize(26, 26));
    room.setDevicePixelRatio(2);
    room.fill(Qt::transparent);
    trash_->setIcon(QIcon(room));
  } else {
    trash_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("trash"), 13, fg, 2)));
  }
  trashSpinner_->setVisible(trashing);
  // 11 is the left padding in the style sheet below, and the two must stay equal for the spinner
  // to meet the empty icon. Vertically, (30 − 13) / 2 gives 8.
  trashSpinner_->move(11, (trash_->height() - trashSpinner_->height()) / 2);
  QColor bg = red;
  bg.setAlphaF(active ? 0.08 : 0.03);
  QColor stroke = red;
  stroke.setAlphaF(active ? 0.32 : 0.12);
  trash_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 11px; border-radius: 8px; color: %1; background: %2; "
                                       "border: 1px solid %3; }")
                            .arg(rgba(fg), rgba(bg), rgba(stroke)));
  trash_->setToolTip(store_.isShowingSnapshot() ? QStringLiteral("等待照片引擎连接后可删除")
                                                : QStringLiteral("Ctrl+Backspace 移到回收站，仍可从回收站恢复"));
}

// The footer paints before its children, so what is drawn here lies behind the buttons and labels.
void NativeGalleryFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), DS::Color::canvas.current());
  if (isBatchBar()) {
    const QWidget* capsule = batch_->findChild<QWidget*>(QStringLiteral("batchCapsule"));
    // The capsule is nested inside the batch bar, so its origin has to be mapped to the footer's
    // coordinates before it can be painted from here.
    const QRectF r(capsule->mapTo(this, QPoint(0, 0)), capsule->size());
    DSSurface::glassCapsule(std::nullopt, false).paint(p, r);
    const QWidget* divider = batch_->findChild<QWidget*>(QStringLiteral("batchDivider"));
    p.fillRect(QRectF(divider->mapTo(this, QPoint(0, 0)), QSizeF(0.5, divider->height())), DS::Color::hairline.current());
  } else {
    p.fillRect(QRectF(0, 0, width(), 0.5), DS::Color::hairline.current());
  }
}
