/*
 * Shows the store's filter and search state on two stacked pages and sends the controls' actions
 * back to the store. A click calls a store operation, the store's change signals run refresh, and
 * refresh rewrites the page in view from the store, so the click handlers here set no button's
 * look themselves. An empty query selects the filter page, any other the search page. fitHeight
 * runs after each refresh and each step of the AI row's animation, because the bar's fixed height
 * must match the current page. Hover is kept here instead of in the store: an event filter on the
 * filter page's tools drives their magnification.
 */
#include "NativeGalleryFilterBar.h"

#include "GalleryChipStrip.h"
#include "GalleryHoverMagnificationEffect.h"
#include "GallerySymbolView.h"
#include "GalleryWidgetStyle.h"
#include "NativeGalleryStore.h"
#include "NativeTabsRoleFilterControl.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSInlineAIStatusPill.h"
#include "design/DSPillButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
constexpr int kInsetH = int(DS::Layout::headerH);
constexpr int kAIRowBottom = 8;
constexpr int kAIRevealMs = 220;
}  // namespace

// The AI status row arrives sliding down from the bar's top edge as it fades in, and leaves
// the same way back; the bar grows and shrinks with it.
class NativeGalleryFilterBar::AIRevealRow : public QWidget {
 public:
  AIRevealRow(QWidget* content, std::function<void()> onHeight) : content_(content), onHeight_(std::move(onHeight)) {
    // The content becomes a child of the row, so it moves with it and is deleted with it; the
    // effect in turn belongs to the content.
    content_->setParent(this);
    opacity_ = new QGraphicsOpacityEffect(content_);
    content_->setGraphicsEffect(opacity_);
    animation_.setDuration(kAIRevealMs);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toReal()); });
    // Starts the row hidden and without height. This already runs onHeight_, while the bar is
    // still being built; fitHeight then finds no current page and does nothing.
    apply(0);
  }

  // Follows the target, not the animation: true as soon as the row starts to come in, false as
  // soon as it starts to leave.
  bool isShown() const { return target_ > 0; }
  qreal reveal() const { return reveal_; }
  void setShown(bool shown, bool animated) {
    const qreal target = shown ? 1 : 0;
    // refresh asks for the same state over and over; without this test each call would restart the
    // animation.
    if (target == target_) return;
    target_ = target;
    animation_.stop();
    if (!animated) {
      apply(target);
      return;
    }
    // Starts from the present reveal, so a row turned back at 0.6 leaves from 0.6 instead of
    // jumping to 1 first.
    animation_.setStartValue(reveal_);
    animation_.setEndValue(target);
    animation_.start();
  }

  QSize sizeHint() const override {
    const QSize content = content_->sizeHint();
    // The height follows the reveal: content 24 high plus 8 below it makes 32, so at 0.5 the row
    // is 16 high.
    return {content.width() + 2 * kInsetH, int(std::round(reveal_ * (content.height() + kAIRowBottom)))};
  }
  // A minimum width of 0 keeps a long message from forcing the bar wider; place narrows the
  // content instead.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // One step of the reveal. The height is fixed before place, which reads it, and the callback
  // comes last so that the bar measures the finished row.
  void apply(qreal reveal) {
    reveal_ = reveal;
    opacity_->setOpacity(reveal);
    setVisible(reveal > 0);
    setFixedHeight(sizeHint().height());
    place();
    if (onHeight_) onHeight_();
  }
  void place() {
    const QSize content = content_->sizeHint();
    // The content hangs from the row's bottom edge, and this makes the slide. With content 24 high
    // in a row of 16, y is 16 - 8 - 24 = -16, so its upper part is cut off; at the full 32 it is
    // 0.
    content_->setGeometry(kInsetH, height() - kAIRowBottom - content.height(),
                          std::min(content.width(), std::max(width() - 2 * kInsetH, 0)), content.height());
  }

  QWidget* content_;
  std::function<void()> onHeight_;
  QGraphicsOpacityEffect* opacity_;
  QVariantAnimation animation_;
  qreal reveal_ = 0;
  qreal target_ = 0;
};

QString NativeGalleryFilterBar::photographyTitle(bool photographyOnly, qint64 hiddenStacks) {
  QString title = QStringLiteral("摄影模式");
  // The count is added only while the mode is on and something is hidden; 1234 reads "-1,234" in
  // an English locale.
  if (photographyOnly && hiddenStacks > 0) title += QStringLiteral("  -") + QLocale().toString(hiddenStacks);
  return title;
}

QString NativeGalleryFilterBar::aiTitle(bool running, double progress) {
  if (!running) return QStringLiteral("AI 识别未分类");
  // Anything outside 0…1 (or not a number) shows as the nearest end.
  const double clamped = progress >= 0 ? std::min(progress, 1.0) : 0.0;
  // The percentage is cut, not rounded, so 0.999 still shows 99%.
  return QString::number(int(clamped * 100)) + QLatin1Char('%');
}

QString NativeGalleryFilterBar::aiToolTip(bool running) {
  return running ? QStringLiteral("正在用本地模型识别未分类照片") : QStringLiteral("用本地模型识别未分类照片");
}

// Only an exact 0 means there is nothing to do; a negative count leaves the button enabled.
bool NativeGalleryFilterBar::aiEnabled(bool running, qint64 unclassified) { return !running && unclassified != 0; }

NativeGalleryFilterBar::NativeGalleryFilterBar(NativeGalleryStore& store, QWidget* parent)
    : QWidget(parent), store_(store), layouts_(new QStackedLayout(this)) {
  // Filter layout.
  filterLayout_ = new QWidget;
  auto* column = new QVBoxLayout(filterLayout_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(kInsetH, 9, kInsetH, 7);
  top->setSpacing(8);
  modeSwitch_ = new NativeTabsRoleFilterControl(store_.filterMode());
  top->addWidget(modeSwitch_);
  top->addStretch(1);
  filterTools_ = makeTools(true);
  // This order is the index that the event filter, hoveredToolIndex and toolMagnification share,
  // so a tool put in the middle shifts those after it.
  magnifiedTools_ = {filterTools_.photo, filterTools_.raw, filterTools_.ai, filterTools_.batch};
  for (auto* b : magnifiedTools_) {
    // Must be in place before the first refresh, since refreshTools and toolMagnification cast
    // graphicsEffect() without testing it.
    b->setGraphicsEffect(new GalleryHoverMagnificationEffect(b));
    b->installEventFilter(this);
    top->addWidget(b);
  }
  top->setSpacing(7);
  column->addLayout(top);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(40);
  // The chip strip keeps its own size instead of being squeezed to the viewport, so a long row of
  // chips can run past the edge.
  scroll->setWidgetResizable(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  chips_ = new GalleryChipStrip;
  scroll->setWidget(chips_);
  column->addWidget(scroll);

  aiStatus_ = new DSInlineAIStatusPill;
  aiRow_ = new AIRevealRow(aiStatus_, [this] { fitHeight(); });
  column->addWidget(aiRow_);
  layouts_->addWidget(filterLayout_);

  // Search summary row.
  searchLayout_ = new QWidget;
  auto* row = new QHBoxLayout(searchLayout_);
  row->setContentsMargins(kInsetH, 9, kInsetH, 9);
  row->setSpacing(10);
  row->addWidget(new GallerySymbolView(QStringLiteral("magnifyingglass"), 11, DS::Color::accent, QSize(12, 12)));
  searchTitle_ = new QLabel;
  searchTitle_->setFont(DS::Font::system(12, QFont::DemiBold));
  row->addWidget(searchTitle_);
  searchCount_ = new QLabel;
  searchCount_->setFont(DS::Font::system(10.5, QFont::Normal, DS::Font::Design::Monospaced));
  row->addWidget(searchCount_);
  row->addStretch(1);
  clearSearch_ = DSPillButton::secondary(QStringLiteral("清除搜索"), nullptr, 27);
  clearSearch_->setSymbol(QStringLiteral("xmark.circle"));
  clearSearch_->setToolTip(QStringLiteral("回到当前筛选下的完整图库"));
  row->addWidget(clearSearch_);
  // This page has no AI tool: ai stays null, and refreshTools tests for that.
  searchTools_ = makeTools(false);
  for (auto* b : {searchTools_.photo, searchTools_.raw, searchTools_.batch}) row->addWidget(b);
  layouts_->addWidget(searchLayout_);

  connect(modeSwitch_, &NativeGlassFilterControl::selectionChanged, &store_, &NativeGalleryStore::setFilterMode);
  connect(chips_, &GalleryChipStrip::chipChosen, &store_, &NativeGalleryStore::selectChip);
  connect(clearSearch_, &QPushButton::clicked, &store_, &NativeGalleryStore::clearSearch);
  // The list deduces one element type, so a signal can join it only if it has the same signature
  // as the others.
  for (auto signal : {&NativeGalleryStore::queryChanged, &NativeGalleryStore::filterModeChanged,
                      &NativeGalleryStore::facetsChanged, &NativeGalleryStore::photographyOnlyChanged,
                      &NativeGalleryStore::photographyHiddenStacksChanged, &NativeGalleryStore::rawOnlyChanged,
                      &NativeGalleryStore::isAISceneRunningChanged, &NativeGalleryStore::aiSceneProgressChanged,
                      &NativeGalleryStore::aiSceneMessageChanged, &NativeGalleryStore::isBatchSelectingChanged,
                      &NativeGalleryStore::totalStacksChanged, &NativeGalleryStore::cameraFilterChanged,
                      &NativeGalleryStore::yearFilterChanged, &NativeGalleryStore::sourceFilterChanged,
                      &NativeGalleryStore::categoryFilterChanged, &NativeGalleryStore::stacksChanged}) {
    connect(&store_, signal, this, &NativeGalleryFilterBar::refresh);
  }
  // Draws the first state without waiting for a signal. The bar is not visible yet, so an AI row
  // that is due appears without sliding.
  refresh();
}

// Runs once for each page, so the pages hold separate buttons that act on the same store flags.
// Titles that depend on state stay empty here until refreshTools fills them.
NativeGalleryFilterBar::Tools NativeGalleryFilterBar::makeTools(bool withAI) {
  Tools tools;
  tools.photo = DSPillButton::secondary(QString(), nullptr, 27);
  tools.photo->setSymbol(QStringLiteral("camera.aperture"));
  tools.photo->setToolTip(QStringLiteral("只显示摄影作品，隐藏截图、教程长图与文档图"));
  if (withAI) tools.photo->setObjectName(QStringLiteral("gallery.photoMode"));
  tools.raw = DSPillButton::secondary(QStringLiteral("RAW"), nullptr, 27);
  tools.raw->setSymbol(QStringLiteral("camera.filters"));
  tools.raw->setToolTip(QStringLiteral("只显示同时拥有 JPG 与 RAW 原片的照片；可与摄影模式叠加"));
  if (withAI) {
    tools.ai = DSPillButton::secondary(QString(), nullptr, 27);
    connect(tools.ai, &QPushButton::clicked, &store_, &NativeGalleryStore::startAISceneRefresh);
  }
  tools.batch = DSPillButton::secondary(QString(), nullptr, 27);
  // The flag is read at the moment of the click, so the toggle does not depend on what the button
  // last showed.
  connect(tools.photo, &QPushButton::clicked, this, [this] { store_.setPhotographyOnly(!store_.photographyOnly()); });
  connect(tools.raw, &QPushButton::clicked, this, [this] { store_.setRawOnly(!store_.rawOnly()); });
  connect(tools.batch, &QPushButton::clicked, this, [this] { store_.setIsBatchSelecting(!store_.isBatchSelecting()); });
  return tools;
}

void NativeGalleryFilterBar::refreshTools(const Tools& tools) {
  tools.photo->setText(photographyTitle(store_.photographyOnly(), store_.photographyHiddenStacks()));
  tools.photo->setActive(store_.photographyOnly());
  tools.raw->setActive(store_.rawOnly());
  if (tools.ai) {
    // During a run the button doubles as a progress display: its title is the percentage, it is
    // busy and active, and it cannot be clicked.
    const bool running = store_.isAISceneRunning();
    tools.ai->setText(aiTitle(running, store_.aiSceneProgress()));
    tools.ai->setSymbol(QStringLiteral("sparkles"));
    tools.ai->setBusy(running);
    tools.ai->setActive(running);
    tools.ai->setToolTip(aiToolTip(running));
    const bool enabled = aiEnabled(running, store_.unclassifiedCount());
    tools.ai->setEnabled(enabled);
    // Only the filter layout has the AI tool, and there its effect also dims it.
    static_cast<GalleryHoverMagnificationEffect*>(tools.ai->graphicsEffect())->setOpacity(enabled ? 1 : 0.5);
  }
  const bool batch = store_.isBatchSelecting();
  tools.batch->setText(batch ? QStringLiteral("完成选择") : QStringLiteral("批量选择"));
  tools.batch->setSymbol(batch ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle"));
  tools.batch->setActive(batch);
  tools.batch->setToolTip(batch ? QStringLiteral("结束多选") : QStringLiteral("进入批量选择，可多选照片"));
}

// at() throws for an index outside the list, a negative one included, as that turns into a huge
// size_t.
GalleryHoverMagnificationEffect& NativeGalleryFilterBar::toolMagnification(int index) const {
  return *static_cast<GalleryHoverMagnificationEffect*>(magnifiedTools_.at(size_t(index))->graphicsEffect());
}

bool NativeGalleryFilterBar::eventFilter(QObject* watched, QEvent* event) {
  const auto found = std::find(magnifiedTools_.begin(), magnifiedTools_.end(), watched);
  if (found != magnifiedTools_.end()) {
    const int index = int(found - magnifiedTools_.begin());
    // Leaving a tool after entering its neighbour keeps the neighbour hovered.
    if (event->type() == QEvent::Enter) setHoveredTool(index);
    if (event->type() == QEvent::Leave && hoveredTool_ == index) setHoveredTool(std::nullopt);
  }
  // The event is passed on in either case, so the button still does its own enter and leave
  // handling.
  return QWidget::eventFilter(watched, event);
}

void NativeGalleryFilterBar::setHoveredTool(std::optional<int> index) {
  hoveredTool_ = index;
  for (int i = 0; i < int(magnifiedTools_.size()); ++i) {
    // A tool's magnification depends on its own index and on the hovered one, so all are set anew
    // at each change, with an empty index when the pointer has left.
    toolMagnification(i).setMagnification(GalleryHoverMagnification::tool(index, i));
  }
  // The swollen tool lies over its neighbours.
  if (index) magnifiedTools_[size_t(*index)]->raise();
}

bool NativeGalleryFilterBar::isSearchLayout() const { return !store_.query().isEmpty(); }
// A search leaves the row's own flag as it was, so the page has to be tested too.
bool NativeGalleryFilterBar::isAIStatusShown() const { return !isSearchLayout() && aiRow_->isShown(); }
qreal NativeGalleryFilterBar::aiStatusReveal() const { return aiRow_->reveal(); }

void NativeGalleryFilterBar::fitHeight() {
  // The stacked layout takes the tallest page; the bar takes the shown one's height.
  if (QWidget* page = layouts_->currentWidget()) {
    // The layout may still hold a size hint from before the AI row changed height, so the cache is
    // dropped before measuring.
    if (QLayout* layout = page->layout()) layout->invalidate();
    setFixedHeight(page->sizeHint().height());
  }
}

// Brings the page in view in line with the store. The other page is left as it was and is brought
// up to date once a query change turns to it.
void NativeGalleryFilterBar::refresh() {
  const bool searching = isSearchLayout();
  // Switched first, because fitHeight at the end measures the current page.
  layouts_->setCurrentWidget(searching ? searchLayout_ : filterLayout_);
  if (searching) {
    searchTitle_->setText(QStringLiteral("搜索 “") + store_.query() + QStringLiteral("”"));
    searchCount_->setText(QLocale().toString(store_.totalStacks()) + QStringLiteral(" 组"));
    GalleryWidgetStyle::setTextColor(searchCount_, DS::System::secondaryLabel);
    refreshTools(searchTools_);
  } else {
    modeSwitch_->setSelection(store_.filterMode());
    chips_->setChips(store_.chips());
    refreshTools(filterTools_);
    // A message keeps the row in place after the run has ended, until the store drops it.
    const bool showAI = store_.isAISceneRunning() || store_.aiSceneMessage().has_value();
    // The row slides only if the bar is on screen and motion is not reduced; otherwise it jumps to
    // its end state.
    aiRow_->setShown(showAI, isVisible() && !Appearance::shared().reduceMotion());
    // The pill is not touched when the row leaves, so it keeps its last message while it slides
    // out.
    if (showAI) {
      aiStatus_->setText(store_.aiSceneMessage().value_or(QStringLiteral("正在用本地模型识别未分类照片")));
      // Progress is given only during a run; a message left behind gets none.
      aiStatus_->setProgress(store_.isAISceneRunning() ? std::optional<double>(store_.aiSceneProgress()) : std::nullopt);
      aiStatus_->setRunning(store_.isAISceneRunning());
    }
  }
  fitHeight();
}

void NativeGalleryFilterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), DS::Color::canvas.current());
  // A half-pixel line along the bottom edge, drawn over the fill: at height 80 it runs from 79.5
  // to 80.
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), DS::Color::hairline.current());
}
