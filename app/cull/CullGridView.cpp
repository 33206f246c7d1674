/*
 * Lays the groups of the current session out as a scrolled grid of cards under a row of filter
 * chips, and shows a placeholder when the filter lets no group through. The store holds the
 * filter, the selection and the session: clicks and accessible presses call it, and its signals
 * come back to reload or repaint the grid. Painting, hit testing, tooltips and accessible items
 * share the same rectangle arithmetic, in content coordinates that are shifted by the scroll bar's
 * value. Painting also drives cover loading: a cover that is missing starts a load, and its
 * arrival asks for another paint. Finished covers, cropped covers and whole cards are cached
 * separately, so scrolling mostly copies pictures.
 */
#include "CullGridView.h"

#include "CullGroupCard.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"
#include "design/DSInk.h"
#include "design/DSMenu.h"
#include "design/DSPillButton.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {
// gridColumnCount subtracts 40, which is twice kPadH; the two have to change together or the
// column count no longer fits the width cardRect divides.
constexpr qreal kPadH = 20, kPadTop = 17, kPadBottom = 18;
// Covers are requested at this one size whatever the card width, so a resize only crops again and
// needs no new load.
constexpr int kCoverSize = 480;
}  // namespace

// The chips of the five filters with their counts, and the hint.
class CullGridView::FilterBar : public QWidget, public DSAccessibleItemSource {
 public:
  explicit FilterBar(CullGridView& grid) : QWidget(&grid), grid_(grid) {
    setFixedHeight(int(kFilterBarHeight));
    setObjectName(QStringLiteral("cull.grid.filterBar"));
    DSAccessibleItems::install();
  }

  // Each chip a button named by its title and count; pressing it sets the filter.
  std::vector<DSAccessibleItem> accessibleItems() const override {
    std::vector<DSAccessibleItem> items;
    for (int i = 0; i < int(cullmode::kAllFilters.size()); ++i) {
      const CullGroupFilter filter = cullmode::kAllFilters[size_t(i)];
      DSAccessibleItem chip;
      chip.key = cullmode::title(filter);
      chip.name = cullmode::title(filter) + QLatin1Char(' ') + countText(filter);
      chip.rect = chipRect(i).toAlignedRect();
      chip.checkable = true;
      chip.checked = grid_.store_.groupFilter() == filter;
      // The press may be kept after the view is gone, so it captures a guarded pointer to the
      // store and never the bar itself.
      QPointer<NativeCullStore> store(&grid_.store_);
      chip.press = [store, filter] {
        if (store) store->setGroupFilter(filter);
      };
      items.push_back(chip);
    }
    return items;
  }

  // Adds up the widths of the chips to the left, with 8 between neighbours. Painting, clicks and
  // accessible items all ask here, so they agree even when a change of selection makes a title
  // bolder and shifts the chips after it.
  QRectF chipRect(int index) const {
    qreal x = kPadH;
    for (int i = 0; i < index; ++i) x += chipWidth(i) + 8;
    return QRectF(x, (height() - 25) / 2.0, chipWidth(index), 25);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    for (int i = 0; i < int(cullmode::kAllFilters.size()); ++i) {
      if (chipRect(i).contains(event->position())) grid_.store_.setGroupFilter(cullmode::kAllFilters[size_t(i)]);
    }
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QColor divider = DS::Color::hairline.current();
    p.fillRect(QRectF(0, height() - 1, width(), 1), divider);
    const QColor orange = DS::System::orange.current();
    qreal chipsRight = 0;
    for (int i = 0; i < int(cullmode::kAllFilters.size()); ++i) {
      const CullGroupFilter filter = cullmode::kAllFilters[size_t(i)];
      const bool selected = grid_.store_.groupFilter() == filter;
      const QRectF r = chipRect(i);
      chipsRight = r.right();
      QPainterPath shape;
      shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
      QColor fill = selected ? orange : palette().color(QPalette::Base);
      fill.setAlphaF(selected ? 0.12f : 0.55f);
      p.fillPath(shape, fill);
      QColor stroke = selected ? orange : DS::System::label.current();
      stroke.setAlphaF(selected ? 0.5f : 0.06f);
      p.setPen(QPen(stroke, 0.8));
      p.drawPath(shape);
      const QColor ink = selected ? orange : DS::System::secondaryLabel.current();
      const QFont font = titleFont(selected);
      p.setFont(font);
      p.setPen(ink);
      const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(cullmode::title(filter));
      p.drawText(QRectF(r.left() + 10, r.top(), titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                 cullmode::title(filter));
      // The alpha is multiplied, not set, so a colour that is already translucent stays fainter
      // than the title beside it.
      QColor countInk = ink;
      countInk.setAlphaF(countInk.alphaF() * 0.72f);
      p.setFont(countFont());
      p.setPen(countInk);
      // Starts 5 after the title; these offsets must match the sum in chipWidth, or the count
      // would run out of its chip.
      p.drawText(QRectF(r.left() + 10 + titleWidth + 5, r.top(), r.width(), r.height()),
                 Qt::AlignVCenter | Qt::AlignLeft, countText(filter));
    }
    const QFont hintFont = DS::Font::system(9.5);
    p.setFont(hintFont);
    p.setPen(DS::System::tertiaryLabel.current());
    // The hint takes what is left between the last chip and the right padding. In a narrow bar
    // that width goes negative, hence the floor of zero when eliding.
    const QRectF hint(chipsRight + 8, 0, width() - kPadH - chipsRight - 8, height());
    p.drawText(hint, Qt::AlignVCenter | Qt::AlignRight,
               QFontMetricsF(hintFont).elidedText(QStringLiteral("按组审片 · 双击或回车打开"), Qt::ElideRight,
                                                  std::max<qreal>(0, hint.width())));
  }

 private:
  static QFont titleFont(bool selected) { return DS::Font::system(10.5, selected ? QFont::DemiBold : QFont::Normal); }
  static QFont countFont() { return DS::Font::system(9, QFont::Normal, DS::Font::Design::Monospaced); }
  // Counts over the whole session, not over the grid's filtered groups, so each chip keeps its own
  // number whichever filter is active.
  QString countText(CullGroupFilter filter) const {
    return QLocale().toString(CullGridView::filterCount(grid_.store_.current(), filter));
  }
  // Padding of 10 on either side, the title, a gap of 5 and the count: a title 30 wide with a
  // count 12 wide gives 20 + 30 + 5 + 12 = 67. The title is measured in the weight it is painted
  // in.
  qreal chipWidth(int index) const {
    const CullGroupFilter filter = cullmode::kAllFilters[size_t(index)];
    const bool selected = grid_.store_.groupFilter() == filter;
    return 20 + QFontMetricsF(titleFont(selected)).horizontalAdvance(cullmode::title(filter)) + 5 +
           QFontMetricsF(countFont()).horizontalAdvance(countText(filter));
  }

  CullGridView& grid_;
};

// The scrolled area the cards are drawn in; only the rows in view are painted.
class CullGridView::Canvas : public QAbstractScrollArea, public DSAccessibleItemSource {
 public:
  explicit Canvas(CullGridView& grid) : QAbstractScrollArea(&grid), grid_(grid) {
    setObjectName(QStringLiteral("cull.grid.canvas"));
    DSAccessibleItems::install();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(false);
  }

  // The cards in view, each one button: its tooltip's text, and a press that opens the group.
  std::vector<DSAccessibleItem> accessibleItems() const override {
    std::vector<DSAccessibleItem> items;
    const int offset = verticalScrollBar()->value();
    const QRect view(QPoint(0, 0), viewport()->size());
    // Card rectangles are worked out for the viewport, while the items belong to the scroll area
    // around it; this is the shift between the two.
    const QPoint at = viewport()->mapTo(this, QPoint(0, 0));
    QPointer<NativeCullStore> store(&grid_.store_);
    for (int i = 0; i < int(grid_.groups_.size()); ++i) {
      const QRect r = grid_.cardRect(i).translated(0, -offset).toAlignedRect();
      if (!r.intersects(view)) continue;
      const CullGroup& group = grid_.groups_[size_t(i)];
      DSAccessibleItem card;
      card.key = group.id;
      card.name = CullGroupCard::toolTip(group);
      card.rect = r.translated(at);
      // Captures a copy of the group, because a reload may replace the grid's list before the
      // press comes.
      card.press = [store, group] {
        if (store) store->openGroup(group);
      };
      items.push_back(card);
    }
    return items;
  }

  // Must run whenever the groups or the viewport size change, since the width sets the column
  // count and so the height. Content 1200 high in a viewport of 800 gives a range of 0 to 400;
  // content that fits gives 0 to 0, which also brings an old scroll position back to the top.
  void updateRange() {
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(grid_.contentHeight())) - viewport()->height()));
    viewport()->update();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
  }
  // There are no child widgets to move: cards are painted at an offset read from the scroll bar,
  // so a repaint is the whole scroll.
  void scrollContentsBy(int, int) override { viewport()->update(); }
  void paintEvent(QPaintEvent* event) override {
    QPainter p(viewport());
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    grid_.paintCards(p, event->rect());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int index = grid_.cardAt(event->position().toPoint());
    if (index < 0) return;
    // Copied on purpose: opening a group can make the store signal, and the reload that follows
    // replaces the list a reference would point into.
    const CullGroup group = grid_.groups_[size_t(index)];
    grid_.store_.openGroup(group);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    const int index = grid_.cardAt(event->pos());
    if (index >= 0) grid_.showContextMenu(index, event->globalPos());
  }
  // Tooltip requests for the viewport arrive here. Returning true ends their handling; moving onto
  // a gap hides the last card's text.
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const int index = grid_.cardAt(help->pos());
      if (index >= 0) {
        QToolTip::showText(help->globalPos(), CullGroupCard::toolTip(grid_.groups_[size_t(index)]), viewport());
      } else {
        QToolTip::hideText();
      }
      return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
  }

 private:
  CullGridView& grid_;
};

CullGridView::CullGridView(NativeCullStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("cull.grid"));
  filterBar_ = new FilterBar(*this);
  stack_ = new QStackedWidget(this);
  canvas_ = new Canvas(*this);
  empty_ = new QWidget(this);
  {
    auto* column = new QVBoxLayout(empty_);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(11);
    column->addStretch(1);
    auto* icon = new QLabel(empty_);
    icon->setPixmap(SymbolRegistry::pixmap(QStringLiteral("line.3.horizontal.decrease.circle"), 25,
                                           DS::System::tertiaryLabel.current(), devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("这个筛选下没有组"), empty_);
    title->setFont(DS::Font::system(13, QFont::Medium));
    auto* caption = new QLabel(QStringLiteral("切回「全部」，或者继续审还没做的组。"), empty_);
    caption->setFont(DS::Font::system(10.5));
    DSInk::set(caption, DS::System::secondaryLabel);
    auto* showAll = DSPillButton::secondary(QStringLiteral("显示全部"), empty_, 26);
    showAll->setObjectName(QStringLiteral("cull.grid.showAll"));
    connect(showAll, &QPushButton::clicked, this, [this] { store_.setGroupFilter(CullGroupFilter::all); });
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(caption),
                       static_cast<QWidget*>(showAll)}) {
      column->addWidget(w, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
  }
  stack_->addWidget(canvas_);
  stack_->addWidget(empty_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(filterBar_);
  layout->addWidget(stack_, 1);

  connect(&store, &NativeCullStore::currentChanged, this, &CullGridView::reload);
  connect(&store, &NativeCullStore::groupFilterChanged, this, &CullGridView::reload);
  // A new selection changes only how cards look, not which are listed, so the groups are not
  // fetched again.
  connect(&store, &NativeCullStore::selectedGroupIDChanged, this, [this] { canvas_->viewport()->update(); });
  // The signals report later changes only; the state the store already has is read here, once the
  // child widgets exist.
  reload();
}

CullGridView::~CullGridView() = default;

// Finds the fewest columns whose width plus spacing is at most 246, then gives one up if they fall
// below kMinColumn. If the usable width plus one spacing is 1000, 1000 / 246 rounds up to 5
// columns of 200 each, spacing included; should that be too narrow, 4 of 250 are used.
int CullGridView::gridColumnCount(qreal width) {
  const qreal w = width - 40;
  // Written as a negation so that a NaN width also ends up with one column.
  if (!(w > 0)) return 1;
  // A width beyond any screen would overflow the count; no display holds 64 columns.
  const qreal raw = std::ceil((w + kSpacing) / 246);
  int n = raw > 64 ? 64 : std::max(1, int(raw));
  if (n >= 2 && (w - kSpacing * (n - 1)) / n < kMinColumn) return n - 1;
  return n;
}

qint64 CullGridView::filterCount(const std::optional<CullSession>& session, CullGroupFilter filter) {
  if (!session) return 0;
  qint64 count = 0;
  for (const CullGroup& group : session->groups) count += NativeCullStore::passes(group, filter) ? 1 : 0;
  return count;
}

QAbstractScrollArea& CullGridView::scrollArea() const { return *canvas_; }

bool CullGridView::showsEmptyState() const { return stack_->currentWidget() == empty_; }

// Takes a fresh copy of the filtered groups. The picture caches are keyed by group id and photo
// path, not by position, so they survive a filter change and are emptied only when no session is
// open. Loads still running are left in loading_, as each removes its own entry when it ends.
void CullGridView::reload() {
  groups_ = store_.filteredGroups();
  if (!store_.current()) {
    cards_.clear();
    covers_.clear();
    scaled_.clear();
    failed_.clear();
  }
  stack_->setCurrentWidget(groups_.empty() ? empty_ : static_cast<QWidget*>(canvas_));
  filterBar_->update();
  // Has to follow the new group list, because the scroll range is computed from it.
  canvas_->updateRange();
}

void CullGridView::repaintCards() { canvas_->viewport()->update(); }

int CullGridView::columns() const { return gridColumnCount(canvas_->viewport()->width()); }

// Gives a card's place in content coordinates, before scrolling. Cards fill rows from the left:
// with 3 columns, index 7 is row 2, column 1, both counted from zero. The column is kept at least
// 1 wide, so a tiny viewport cannot produce a negative width.
QRectF CullGridView::cardRect(int index) const {
  const int n = columns();
  const qreal width = canvas_->viewport()->width();
  const qreal column = std::max<qreal>(1, (width - 2 * kPadH - kSpacing * (n - 1)) / n);
  const int row = index / n, col = index % n;
  return QRectF(kPadH + col * (column + kSpacing), kPadTop + row * (CullGroupCard::kHeight + kSpacing), column,
                CullGroupCard::kHeight);
}

// Rounds the rows up: 10 groups in 4 columns give (10 + 3) / 4 = 3 rows, with 2 gaps between them.
// Without the early return an empty grid would count minus one gap.
qreal CullGridView::contentHeight() const {
  if (groups_.empty()) return 0;
  const int rows = int((groups_.size() + size_t(columns()) - 1) / size_t(columns()));
  return kPadTop + rows * CullGroupCard::kHeight + (rows - 1) * kSpacing + kPadBottom;
}

// Computes the row from the height and then tests only that row's cards. Returns -1 for the
// padding, the gaps between cards and the unfilled end of the last row; callers must check for it
// before indexing.
int CullGridView::cardAt(const QPoint& viewportPos) const {
  const QPointF content(viewportPos.x(), viewportPos.y() + canvas_->verticalScrollBar()->value());
  const int n = columns();
  const qreal rowStep = CullGroupCard::kHeight + kSpacing;
  // Rounding down, not toward zero, makes a point in the top padding give row -1 instead of row 0.
  const int row = int(std::floor((content.y() - kPadTop) / rowStep));
  if (row < 0) return -1;
  for (int col = 0; col < n; ++col) {
    const int index = row * n + col;
    if (index >= int(groups_.size())) return -1;
    if (cardRect(index).contains(content)) return index;
  }
  return -1;
}

void CullGridView::paintCards(QPainter& p, const QRect& exposed) {
  if (groups_.empty()) {
    // With no cards there is nothing to animate, so the spinner's clock must not go on running.
    spinTick_.keep(false);
    return;
  }
  bool lastDone = false;
  const int offset = canvas_->verticalScrollBar()->value();
  const int n = columns();
  const qreal rowStep = CullGroupCard::kHeight + kSpacing;
  // Limits the work to rows that touch the exposed strip. With a row step of 300, a scroll offset
  // of 500 and a strip from 0 to 799, the rows are 1 (483 / 300) to 4 (1282 / 300).
  const int firstRow = std::max(0, int(std::floor((exposed.top() + offset - kPadTop) / rowStep)));
  const int lastRow = int(std::floor((exposed.bottom() + offset - kPadTop) / rowStep));
  const std::optional<QString>& selected = store_.selectedGroupID();
  bool loadingShown = false;
  for (int row = firstRow; row <= lastRow && !lastDone; ++row) {
    for (int col = 0; col < n; ++col) {
      const int index = row * n + col;
      if (index >= int(groups_.size())) {
        lastDone = true;
        break;
      }
      const CullGroup& group = groups_[size_t(index)];
      const QRectF r = cardRect(index).translated(0, -offset);
      bool failed = false;
      const QImage cover = coverFor(group, QSizeF(r.width(), CullGroupCard::kCoverHeight), &failed);
      const bool current = selected && *selected == group.id;
      if (group.bestPhoto() && cover.isNull() && !failed) {
        // A cover on its way: drawn afresh at every turn of its spinner, kept out of the cache.
        loadingShown = true;
        CullGroupCard::paint(p, r, group, current, cover, failed, spinTick_.lead());
        continue;
      }
      // Scrolling draws each card from its picture; a card is drawn anew only when what it
      // shows changed.
      const size_t stamp = qHashMulti(0, int(group.flagState()), current, failed, cover.cacheKey(), r.width(),
                                      group.aiSummary(), group.count, group.rawCount, group.title, group.camera,
                                      CullGroupCard::bestScore(group).value_or(-1), Appearance::shared().isDark(),
                                      group.analysis ? group.analysis->bestReason : QString());
      // The stamp must cover whatever the card draws: an input left out of it would leave an
      // outdated picture on screen. The cover's cache key is part of it, so a card is redrawn once
      // its cover arrives.
      auto it = cards_.find(group.id);
      if (it == cards_.end() || it->stamp != stamp) {
        const qreal dpr = canvas_->devicePixelRatioF();
        // Sized in device pixels: at a ratio of 2, a card 230 wide gets a picture 460 wide, and
        // the ratio set below lets painting go on in card units.
        QPixmap picture((QSizeF(r.width(), r.height()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter cardPainter(&picture);
        CullGroupCard::paint(cardPainter, QRectF(0, 0, r.width(), r.height()), group, current, cover, failed);
        // The painter has to release the picture before it is copied into the cache.
        cardPainter.end();
        it = cards_.insert(group.id, CardPicture{picture, stamp});
      }
      p.drawPixmap(r.topLeft(), it->picture);
    }
  }
  // A partial repaint may leave a loading card out: the clock asks about every card in view.
  spinTick_.keep(loadingShown || coverLoadingInView());
}

// Checks the whole viewport, not just the strip being repainted, and looks for best photos whose
// load has not ended.
bool CullGridView::coverLoadingInView() const {
  const int offset = canvas_->verticalScrollBar()->value();
  const QRectF view(0, offset, canvas_->viewport()->width(), canvas_->viewport()->height());
  for (int i = 0; i < int(groups_.size()); ++i) {
    if (!cardRect(i).intersects(view)) continue;
    const CullPhoto* best = groups_[size_t(i)].bestPhoto();
    if (best && loading_.contains(best->path)) return true;
  }
  return false;
}

// Tries the cropped cover, then the known failures, the full cover and the loader's own cache, and
// last starts a load. A null image with failed untouched means that the group has no best photo or
// that no cover is available yet; failed is set only after a load that gave no image.
QImage CullGridView::coverFor(const CullGroup& group, const QSizeF& size, bool* failed) {
  const CullPhoto* best = group.bestPhoto();
  if (!best) return {};
  const QString& path = best->path;
  // All cards share one width, so a single number tells whether the cropped covers still fit. The
  // full covers stay, and new crops are made from them.
  if (size.width() != scaledWidth_) {
    scaled_.clear();
    scaledWidth_ = size.width();
  }
  if (auto it = scaled_.constFind(path); it != scaled_.constEnd()) return *it;
  if (failed_.contains(path)) {
    *failed = true;
    return {};
  }
  QImage image = covers_.value(path);
  const QUrl url = store_.thumbnailURL(path, kCoverSize);
  if (image.isNull()) image = ThumbnailLoader::syncCachedImage(url);
  if (image.isNull()) {
    // Painting comes through here again and again, and loading_ keeps a path from being requested
    // twice. The path goes in before the call, because a load that finishes at once removes it
    // again; inserted afterwards it would stay marked as loading.
    if (!loading_.contains(path) && !url.isEmpty()) {
      loading_.insert(path);
      loadCover(url, path);
    }
    return {};
  }
  covers_.insert(path, image);
  // Cropped once to the card's size, so scrolling draws without scaling.
  const qreal dpr = canvas_->devicePixelRatioF();
  const QSize pixels = (size * dpr).toSize();
  // Scales until both sides are covered, then cuts the surplus evenly. For a slot of 460 by 300
  // pixels, a 480 by 360 cover becomes 460 by 345, and 22 rows are cut from the top.
  QImage fitted = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  fitted = fitted.copy((fitted.width() - pixels.width()) / 2, (fitted.height() - pixels.height()) / 2, pixels.width(),
                       pixels.height());
  fitted.setDevicePixelRatio(dpr);
  scaled_.insert(path, fitted);
  return fitted;
}

// Takes its arguments by value, since the coroutine outlives the caller's references. After the
// wait the view may have been destroyed, so members are reached only through the guarded pointer
// once it has been checked. A null result is remembered as a failure, which stops later paints
// from asking again.
QCoro::Task<> CullGridView::loadCover(QUrl url, QString path) {
  QPointer<CullGridView> self(this);
  const QImage image = co_await ThumbnailLoader::shared().image(url);
  if (!self) co_return;
  self->loading_.remove(path);
  if (image.isNull()) {
    self->failed_.insert(path);
  } else {
    self->covers_.insert(path, image);
  }
  self->canvas_->viewport()->update();
}

void CullGridView::showContextMenu(int index, const QPoint& globalPos) { contextMenu(index)->popup(globalPos); }

QMenu* CullGridView::contextMenu(int index) {
  // A copy, as the menu stays open while the store may signal and the list be replaced. The index
  // is not checked here and must be valid.
  const CullGroup group = groups_[size_t(index)];
  auto* menu = new QMenu(this);
  // The menu is a child of the grid; without this, each one opened would live as long as the grid
  // does.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (const CullPhoto* best = group.bestPhoto()) {
    const QString path = best->path;
    menu->addAction(SymbolRegistry::pixmap(QStringLiteral("folder"), 14, DS::System::label.current()),
                    QStringLiteral("在文件管理器中显示"), this, [this, path] { store_.revealFiles({path}); });
  }
  menu->addSeparator();
  QPointer<NativeCullStore> store(&store_);
  QAction* trash = menu->addAction(SymbolRegistry::pixmap(QStringLiteral("trash"), 14, DS::Color::danger.current()),
                                   CullGroupCard::trashTitle(group), this, [store, group] {
                                     if (store) store->requestTrash(group);
                                   });
  trash->setObjectName(QStringLiteral("trash"));
  DSMenu::markDestructive(trash);
  return menu;
}

void CullGridView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Waits for the event loop, so that the layout has given the viewport its width; columns and
  // card positions depend on it. The timer is tied to this object and does not fire after its
  // destruction.
  QTimer::singleShot(0, this, &CullGridView::bringCurrentGroupIntoView);
}

void CullGridView::bringCurrentGroupIntoView() {
  // The range comes first, because the scroll bar clamps a value to the range it has at that
  // moment.
  canvas_->updateRange();
  const int n = columns();
  const CullGroup* current = store_.currentGroup();
  int position = -1;
  // The current group may be filtered out or absent; position then stays -1 and the grid goes to
  // the top.
  for (size_t i = 0; current && i < groups_.size(); ++i) {
    if (groups_[i].id == current->id) {
      position = int(i);
      break;
    }
  }
  QScrollBar* bar = canvas_->verticalScrollBar();
  // A card in the first row scrolls to 0, keeping the top padding in view. With 4 columns,
  // position 3 gives 0, while position 4 puts the second row at the top edge, or as near as the
  // range allows.
  bar->setValue(position >= n ? int(cardRect(position).top()) : 0);
}
