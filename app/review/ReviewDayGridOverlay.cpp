/*
 * Shows one day's photos in a scrolling grid above the review deck and flies a copy of the front
 * card to its tile. The first show sizes the tiles, scrolls to the selected one and, after a
 * delay, lets settle() start the flight through revealTo(). The flight's ticks feed
 * applyProgress(), which derives the fades, the blur and the bar's position from one value. The
 * selected tile stays concealed until the hero lands on it. Clicks are passed to the store, and
 * its deckChanged signal comes back to syncDeckState(), which refreshes the delete marks and the
 * undo button.
 */
#include "ReviewDayGridOverlay.h"

#include "NativeReviewStore.h"
#include "ReviewDate.h"
#include "ReviewDeckCard.h"
#include "ReviewFadeBlurEffect.h"
#include "ReviewPhotoImage.h"
#include "ReviewPhotoPane.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSShadowCache.h"
#include "design/ReviewPalette.h"
#include "design/SymbolRegistry.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Writes #AARRGGBB, which Qt style sheets read with its alpha; the default name() would drop the
// transparency.
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

// The blur at progress 0. applyProgress() shrinks it in a straight line, so it is 3 at half way
// and 0 at the end.
constexpr qreal kHiddenBlurRadius = 6;

QColor black(qreal alpha) {
  QColor colour(0, 0, 0);
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

// Fills `pixels` with the frame, cropped about its centre.
QPixmap filledPixmap(const ReviewDecodedFrame& frame, QSizeF size, qreal dpr) {
  // Works in device pixels, so a 200 x 100 tile at a ratio of 2 gets a 400 x 200 pixmap. An empty
  // size returns a null pixmap before any scaling is tried.
  const QSize pixels = (size * dpr).toSize();
  if (pixels.isEmpty()) return {};
  // Expanding scales until both sides are covered, and the copy then trims the surplus evenly. A
  // 600 x 300 frame for 200 x 200 pixels becomes 400 x 200 and is cut from x = 100.
  QImage scaled = frame.image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  scaled = scaled.copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2, pixels.width(),
                       pixels.height());
  QPixmap pixmap = QPixmap::fromImage(scaled);
  // Without the ratio the pixmap would be drawn at its device size, twice too large on a display
  // with a ratio of 2.
  pixmap.setDevicePixelRatio(dpr);
  return pixmap;
}

// The copy of the front card that flies to its tile.
class HeroCard : public QWidget {
 public:
  // The card keeps references and reads its place, size and phase from the overlay at paint time,
  // so the overlay and the photo must outlive it.
  HeroCard(ReviewDayGridOverlay& overlay, ReviewPhotoImage& photo, QWidget* parent)
      : QWidget(parent), overlay_(overlay), photo_(photo) {
    // The card's widget is as large as the overlay, so while it is visible it would otherwise take
    // the clicks meant for the grid and the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&photo_, &ReviewPhotoImage::changed, this, qOverload<>(&QWidget::update));
    DSActivitySpinner::configure(spinner_);
    connect(&spinner_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF hero = overlay_.heroRect();
    const QSizeF size(std::max(hero.width(), 1.0), std::max(hero.height(), 1.0));
    const bool started = overlay_.heroStarted();
    const qreal t = overlay_.revealProgress();
    // heroRect() is in the overlay's coordinates. Moving the origin to the card's centre makes the
    // rotation below turn about that centre, which is why the rectangle is then built around (0,
    // 0).
    painter.translate(hero.center() - QPointF(geometry().topLeft()));
    // The card straightens as the grid is revealed.
    painter.rotate(-2.2 * (1 - t));
    const QRectF rect(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    const qreal radius = ReviewDayGrid::heroCornerRadius(size.width());
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    // Deep at the card's place, shallow once it flies.
    DSShadowCache::paint(painter, rect, radius, started ? 12 : 24, QPointF(0, started ? 6 : 14),
                         black(started ? 0.34 : 0.48));
    painter.fillPath(shape, Qt::black);
    // The hero shows its photo's progress: a spinner while it has none, the download's badge.
    const ReviewPhotoPane::State state = ReviewPhotoPane::stateOf(photo_);
    const int lead = spinner_.currentValue().toInt();
    const std::optional<ReviewDecodedFrame> frame = photo_.frameToDraw();
    painter.save();
    painter.setClipPath(shape);
    if (frame) {
      // The crop is made again at each paint, because the card's size changes throughout the
      // flight.
      painter.drawPixmap(rect.topLeft(), filledPixmap(*frame, size, devicePixelRatioF()));
      ReviewPhotoPane::paintBadge(painter, rect, state.status, lead);
    } else {
      ReviewPhotoPane::paintWithoutFrame(painter, rect, state, true, lead);
    }
    painter.restore();
    const bool spinning = ReviewPhotoPane::spins(state, frame.has_value(), true);
    // The spinner's ticks call update() and so lead back here; stopping it once nothing spins is
    // what ends those repaints.
    if (spinning && spinner_.state() != QAbstractAnimation::Running) spinner_.start();
    if (!spinning && spinner_.state() == QAbstractAnimation::Running) spinner_.stop();
    QColor edge(255, 255, 255);
    edge.setAlphaF(started ? 0.16f : 0.92f);
    const qreal line = started ? 0.7 : 1.1;
    painter.setPen(QPen(edge, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius, radius);
  }

 private:
  ReviewDayGridOverlay& overlay_;
  ReviewPhotoImage& photo_;
  QVariantAnimation spinner_;
};

// The columns' surface: draws the tiles' shadows, which fall outside the tiles themselves
// (a graphics effect per tile cannot sit inside the column's blur).
class TileSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A parent paints before its children, so the shadows end up beneath the tiles.
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    // How far a shadow may reach past its tile: the extent for a blur of 8, plus 4 for the
    // downward offset. Tiles farther than this from the dirty area are skipped.
    const qreal reach = DSShadowCache::extent(8) + 4;
    for (ReviewDayGridTile* tile : findChildren<ReviewDayGridTile*>(Qt::FindDirectChildrenOnly)) {
      const QRectF frame = tile->geometry();
      // A concealed tile casts no shadow, or an empty outline would show at the place the hero is
      // flying to.
      if (tile->isHidden() || tile->isConcealed() || !event->rect().intersects(frame.adjusted(-reach, -reach, reach, reach).toAlignedRect())) {
        continue;
      }
      DSShadowCache::paint(painter, frame, 9, 8, QPointF(0, 4), black(0.22));
    }
  }
};

// The fade over the grid's lower edge, under the bottom bar.
class BottomFade : public QWidget {
 public:
  BottomFade(const NativeReviewStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Set by placeChildren(), which then asks for the repaint itself.
  qreal progress = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient fade(0, 0, 0, height());
    QColor c = ReviewPalette(store_.isLightMode()).canvas();
    for (const auto& [at, alpha] : {std::pair{0.0, 0.0}, {0.5, 0.65}, {1.0, 0.96}}) {
      // The gradient's own alpha is scaled by the progress: half way through, the lowest stop is
      // 0.96 * 0.5 = 0.48.
      c.setAlphaF(static_cast<float>(alpha * progress));
      fade.setColorAt(at, c);
    }
    painter.fillRect(rect(), fade);
  }

 private:
  const NativeReviewStore& store_;
};

QToolButton* roundButton(const QString& icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(40, 40);
  // Only the symbol's name is stored here. syncDeckState() draws the icon from it, since the tint
  // depends on the theme and on whether undo is possible.
  button->setProperty("symbol", icon);
  return button;
}

}  // namespace

// ---- Tile ----

ReviewDayGridTile::ReviewDayGridTile(const GalleryStack& stack, bool selected, ReviewMediaLoader* loader, QWidget* parent)
    : QWidget(parent), stack_(stack), selected_(selected), loader_(loader) {
  setObjectName(QStringLiteral("review.day.tile"));
  setToolTip(ReviewDate::relativeText(stack));
  setCursor(Qt::PointingHandCursor);
  DSActivitySpinner::configure(spinner_);
  connect(&spinner_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ReviewDayGridTile::setTileSize(QSizeF size) {
  setFixedSize(size.toSize());
  // Before the first visible paint there is no photo, and that paint passes the size current at
  // the time. Later sizes have to be handed on here.
  if (photo_) photo_->setPaneSize(size, devicePixelRatioF());
}

void ReviewDayGridTile::setMarkedForDeletion(bool marked) {
  // syncDeckState() calls this for the whole grid on every deck change, so unchanged tiles return
  // without a repaint.
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void ReviewDayGridTile::setConcealed(bool concealed) {
  if (concealed == concealed_) return;
  concealed_ = concealed;
  update();
  // The parent surface draws this tile's shadow, so it must repaint too, with a margin for the
  // part that falls outside the tile.
  if (parentWidget()) parentWidget()->update(geometry().adjusted(-24, -24, 24, 24));
}

void ReviewDayGridTile::paintEvent(QPaintEvent*) {
  // Returns before the photo is created, so a concealed tile also starts no load until it is
  // uncovered.
  if (concealed_) return;
  if (!photo_) {
    // Only the tile that may be seen asks for its photo; only the selected one may download.
    photo_ = new ReviewPhotoImage(stack_, size(), devicePixelRatioF(), ReviewMediaTarget::ContentMode::fill, loader_, this);
    photo_->setAllowCloudDownload(selected_);
    connect(photo_, &ReviewPhotoImage::changed, this, qOverload<>(&QWidget::update));
    photo_->load();
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF rect = QRectF(this->rect());
  QPainterPath shape;
  shape.addRoundedRect(rect, 9, 9);
  painter.fillPath(shape, QColor(0, 0, 0, 64));
  // Tiles show no spinner, but an unreadable photo says why, and a preview-only or
  // downloading one carries its badge.
  const ReviewPhotoPane::State state = ReviewPhotoPane::stateOf(*photo_);
  const std::optional<ReviewDecodedFrame> frame = photo_->frameToDraw();
  painter.save();
  painter.setClipPath(shape);
  if (frame) {
    painter.drawPixmap(QPointF(0, 0), filledPixmap(*frame, rect.size(), devicePixelRatioF()));
    ReviewPhotoPane::paintBadge(painter, rect, state.status, spinner_.currentValue().toInt());
  } else {
    ReviewPhotoPane::paintWithoutFrame(painter, rect, state, false, 0);
  }
  painter.restore();
  // The last argument repeats the flag given to paintWithoutFrame() above; keep the two equal, so
  // the animation runs just when something drawn depends on it.
  const bool spinning = ReviewPhotoPane::spins(state, frame.has_value(), false);
  if (spinning && spinner_.state() != QAbstractAnimation::Running) spinner_.start();
  if (!spinning && spinner_.state() == QAbstractAnimation::Running) spinner_.stop();
  const qreal line = selected_ ? 2 : 0.7;
  QColor stroke = selected_ ? ReviewTheme::warm() : QColor(255, 255, 255, 26);
  painter.setPen(QPen(stroke, line));
  painter.setBrush(Qt::NoBrush);
  // The radius shrinks with the inset so the stroke follows the tile's corner: a selected tile has
  // a line of 2, an inset of 1 and a radius of 8.
  painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), 9 - line / 2, 9 - line / 2);
  if (marked_) {
    const QRectF badge(rect.right() - 26, 6, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ReviewTheme::danger());
    painter.drawEllipse(badge);
    SymbolRegistry::paint(painter, badge.adjusted(6, 6, -6, -6), QStringLiteral("trash.fill"), Qt::white);
  }
}

void ReviewDayGridTile::mouseReleaseEvent(QMouseEvent* event) {
  // Chosen on release and only if the pointer is still inside, so dragging off the tile cancels
  // the choice.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit chosen(stack_);
}

// ---- Overlay ----

ReviewDayGridOverlay::ReviewDayGridOverlay(NativeReviewStore& store, const ReviewDayContext& context, QRectF heroStart,
                                           ReviewMediaLoader* loader, QWidget* parent)
    : QWidget(parent), store_(store), context_(context), loader_(loader), heroRect_(heroStart), heroFrom_(heroStart) {
  setObjectName(QStringLiteral("review.day"));
  setFocusPolicy(Qt::NoFocus);
  const ReviewPalette palette(store_.isLightMode());

  column_ = new QWidget(this);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(24, 18, 24, 12);
  header->setSpacing(12);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(3);
  title_ = new QLabel(QStringLiteral("回到那天"), column_);
  title_->setObjectName(QStringLiteral("review.day.title"));
  title_->setFont(DS::Font::system(24, QFont::DemiBold, DS::Font::Design::Rounded));
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.text())));
  subtitle_ = new QLabel(QStringLiteral("%1 · %2 张").arg(context_.title).arg(context_.items.size()), column_);
  subtitle_->setObjectName(QStringLiteral("review.day.subtitle"));
  subtitle_->setFont(DS::Font::system(10.5, QFont::Medium, DS::Font::Design::Monospaced));
  subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted())));
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  header->addLayout(titles);
  header->addStretch(1);
  hint_ = new QLabel(QStringLiteral("点一张回到这一组"), column_);
  hint_->setFont(DS::Font::system(9.5, QFont::Medium));
  hint_->setStyleSheet(QStringLiteral("color: %1; padding-top: 8px;").arg(css(palette.subtleText())));
  header->addWidget(hint_, 0, Qt::AlignTop);
  column->addLayout(header);

  scroll_ = new QScrollArea(column_);
  scroll_->setObjectName(QStringLiteral("review.day.grid"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // Created without a parent; setWidget() below hands its ownership to the scroll area.
  content_ = new TileSurface();
  auto* row = new QHBoxLayout(content_);
  // The bottom margin lets the last tiles scroll up clear of the bar and nearly clear of the fade,
  // which is 116 high.
  row->setContentsMargins(ReviewDayGrid::kSidePadding, 0, ReviewDayGrid::kSidePadding, 112);
  row->setSpacing(static_cast<int>(ReviewDayGrid::kSpacing));
  QVBoxLayout* columns[ReviewDayGrid::kColumns];
  for (auto*& c : columns) {
    c = new QVBoxLayout();
    c->setSpacing(static_cast<int>(ReviewDayGrid::kSpacing));
    c->setAlignment(Qt::AlignTop);
    row->addLayout(c, 1);
  }
  for (size_t i = 0; i < context_.items.size(); ++i) {
    const GalleryStack& stack = context_.items[i];
    // The empty check keeps a context with no current stack from selecting a stack whose id is
    // also empty.
    const bool selected = !context_.currentStackId.isEmpty() && stack.stackId == context_.currentStackId;
    auto* tile = new ReviewDayGridTile(stack, selected, loader_, content_);
    // The hero stands in for this tile, which stays concealed until the flight's finished handler
    // uncovers it.
    tile->setConcealed(selected);
    connect(tile, &ReviewDayGridTile::chosen, this, [this](const GalleryStack& chosen) {
      if (!acceptsInput()) return;
      // Cancels a lock timeout still pending, so it cannot call applyProgress() after the choice
      // has been handed over.
      lock_.stop();
      store_.selectDayStack(chosen);
    });
    // Deals the items out in turn, so they read from left to right: of seven, the first column
    // gets 0, 3 and 6. Heights differ, so the rows need not line up.
    columns[i % ReviewDayGrid::kColumns]->addWidget(tile, 0, Qt::AlignHCenter);
    tiles_.push_back(tile);
    if (selected) selected_ = tile;
  }
  for (auto* c : columns) c->addStretch(1);
  scroll_->setWidget(content_);
  column->addWidget(scroll_, 1);
  // The effect covers the header and grid, and the bar has its own. The hero belongs to neither,
  // so it stays sharp and opaque while they fade in.
  columnFade_ = new ReviewFadeBlurEffect(column_);
  column_->setGraphicsEffect(columnFade_);

  fade_ = new BottomFade(store_, this);
  bar_ = new QWidget(this);
  auto* bar = new QHBoxLayout(bar_);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(10);
  close_ = roundButton(QStringLiteral("xmark"), bar_);
  close_->setObjectName(QStringLiteral("review.day.close"));
  close_->setToolTip(QStringLiteral("关闭"));
  connect(close_, &QToolButton::clicked, this, [this] {
    if (acceptsInput()) store_.closeDayGrid();
  });
  auto* pill = new QWidget(bar_);
  pill->setObjectName(QStringLiteral("review.day.pill"));
  pill->setFixedHeight(40);
  auto* pillColumn = new QVBoxLayout(pill);
  pillColumn->setContentsMargins(26, 0, 26, 0);
  pillColumn->setSpacing(1);
  auto* pillTitle = new QLabel(context_.title, pill);
  pillTitle->setAlignment(Qt::AlignCenter);
  pillTitle->setFont(DS::Font::system(10.5, QFont::DemiBold, DS::Font::Design::Monospaced));
  pillTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(palette.text())));
  auto* pillDay = new QLabel(QStringLiteral("这一天"), pill);
  pillDay->setAlignment(Qt::AlignCenter);
  pillDay->setFont(DS::Font::system(8.5, QFont::Medium));
  pillDay->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(palette.subtleText())));
  pillColumn->addStretch(1);
  pillColumn->addWidget(pillTitle);
  pillColumn->addWidget(pillDay);
  pillColumn->addStretch(1);
  // The dots of the object name are escaped because a style sheet selector would read them as
  // class separators.
  pill->setStyleSheet(QStringLiteral("#review\\.day\\.pill { background: %1; border: 1px solid %2; border-radius: 20px; }")
                          .arg(css(palette.pillFill()), css(palette.pillStroke())));
  pill->setAttribute(Qt::WA_StyledBackground);
  undo_ = roundButton(QStringLiteral("arrow.uturn.backward"), bar_);
  undo_->setObjectName(QStringLiteral("review.day.undo"));
  undo_->setToolTip(QStringLiteral("撤回上一步"));
  connect(undo_, &QToolButton::clicked, this, [this] {
    if (acceptsInput()) store_.undoLastAction();
  });
  bar->addWidget(close_);
  bar->addWidget(pill);
  bar->addWidget(undo_);
  barFade_ = new QGraphicsOpacityEffect(bar_);
  bar_->setGraphicsEffect(barFade_);

  // Prefers the opened stack from the day's items, then the store's current one, then an empty
  // stack, so the hero has a stack to work with even if the id matches nothing.
  heroPhoto_ = new ReviewPhotoImage(
      [&] {
        for (const GalleryStack& stack : context_.items) {
          if (stack.stackId == context_.currentStackId) return stack;
        }
        return store_.current() ? *store_.current() : GalleryStack();
      }(),
      heroStart.size(), 1, ReviewMediaTarget::ContentMode::fill, loader_, this);
  heroPhoto_->load();
  hero_ = new HeroCard(*this, *heroPhoto_, this);

  // The flight: the hero card moves to its tile while everything else fades in.
  const DSAnimation spring = DSAnimation::spring(0.38, 0.9);
  flight_.setStartValue(0.0);
  flight_.setEndValue(1.0);
  flight_.setDuration(spring.durationMs());
  flight_.setEasingCurve(spring.easing());
  connect(&flight_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const qreal t = value.toReal();
    // Corner and size move in step along a straight line: from 300 wide to 200 wide, t = 0.5 gives
    // 250.
    heroRect_ = QRectF(heroFrom_.topLeft() + (heroTo_.topLeft() - heroFrom_.topLeft()) * t,
                       heroFrom_.size() + (heroTo_.size() - heroFrom_.size()) * t);
    applyProgress(t);
  });
  connect(&flight_, &QVariantAnimation::finished, this, [this] {
    // The hero is hidden and the tile uncovered in the same handler, so the photo is neither
    // missing nor shown twice. The closing applyProgress(1) settles the fades and the input state.
    heroActive_ = false;
    hero_->hide();
    if (selected_) selected_->setConcealed(false);
    applyProgress(1);
  });

  lock_.setSingleShot(true);
  lock_.setInterval(kInputLockMs);
  connect(&lock_, &QTimer::timeout, this, [this] {
    // Clearing the flag is not enough: the mouse attributes are refreshed in applyProgress(), so
    // it runs again with the progress unchanged.
    inputLocked_ = false;
    applyProgress(progress_);
  });
  lock_.start();

  connect(&store_, &NativeReviewStore::deckChanged, this, &ReviewDayGridOverlay::syncDeckState);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
  // Puts the grid in its hidden state before it is first shown. The deck must then be read once by
  // hand, since deckChanged reports only later changes.
  applyProgress(0);
  syncDeckState();
}

ReviewDayGridOverlay::~ReviewDayGridOverlay() = default;

qreal ReviewDayGridOverlay::columnBlurRadius() const { return columnFade_->blurRadius(); }

qreal ReviewDayGridOverlay::columnOpacity() const { return columnFade_->opacity(); }

QRectF ReviewDayGridOverlay::selectedFrame() const {
  // An empty rectangle means there is no visible target, and revealTo() ignores it. Otherwise the
  // frame is in the overlay's coordinates, the same as heroRect_.
  if (!selected_ || !selected_->isVisible()) return {};
  return QRectF(selected_->mapTo(this, QPoint(0, 0)), QSizeF(selected_->size()));
}

void ReviewDayGridOverlay::syncDeckState() {
  const ReviewPalette palette(store_.isLightMode());
  for (ReviewDayGridTile* tile : tiles_) {
    tile->setMarkedForDeletion(store_.deck().decision(tile->stack().stackId) == ReviewDecision::remove);
  }
  const bool canUndo = !store_.deck().undoStack().empty();
  undo_->setEnabled(canUndo);
  const qreal dpr = devicePixelRatioF();
  QColor undoTint = palette.subtleText();
  // Halves the tint's existing alpha rather than setting a fixed one, so the disabled look follows
  // the theme's colour.
  if (!canUndo) undoTint.setAlphaF(undoTint.alphaF() * 0.5f);
  for (QToolButton* button : {close_, undo_}) {
    const QColor tint = button == undo_ && !canUndo ? undoTint : palette.text();
    button->setIcon(QIcon(SymbolRegistry::pixmap(button->property("symbol").toString(), 13, tint, dpr)));
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 20px; }")
                              .arg(css(palette.pillFill()), css(palette.pillStroke())));
  }
}

void ReviewDayGridOverlay::applyProgress(qreal progress) {
  // Stored first, because placeChildren() below reads it for the fade and for the bar's lift.
  progress_ = progress;
  columnFade_->setOpacity(progress);
  // The lower bound keeps the radius from going negative if the easing carries the progress past
  // 1.
  columnFade_->setBlurRadius(std::max(0.0, kHiddenBlurRadius * (1 - progress)));
  barFade_->setOpacity(progress);
  const bool input = acceptsInput();
  // While input is refused, clicks and wheel events do not reach the tiles, the scroll area or the
  // buttons.
  column_->setAttribute(Qt::WA_TransparentForMouseEvents, !input);
  bar_->setAttribute(Qt::WA_TransparentForMouseEvents, !input);
  placeChildren();
  update();
}

void ReviewDayGridOverlay::placeChildren() {
  column_->setGeometry(rect());
  // The cast relies on the constructor having made fade_ a BottomFade.
  static_cast<BottomFade*>(fade_)->progress = progress_;
  fade_->setGeometry(0, height() - 116, width(), 116);
  fade_->raise();
  fade_->update();
  const QSize barSize = bar_->sizeHint();
  // The bar starts 6 lower and rises into place; at half progress it is still 3 low.
  const qreal lift = 6 * (1 - progress_);
  bar_->setGeometry(QRect(QPoint((width() - barSize.width()) / 2, height() - 16 - barSize.height() + static_cast<int>(lift)),
                          barSize));
  // The hero's widget covers the whole overlay, so the tilted card and its shadow can be painted
  // anywhere along the flight without being clipped to the card's own rectangle.
  hero_->setGeometry(rect());
  // The order of the raise calls sets the stacking: the fade over the grid, the bar over the fade
  // and the hero on top.
  bar_->raise();
  hero_->raise();
  hero_->update();
}

void ReviewDayGridOverlay::layoutTiles() {
  const qreal width = ReviewDayGrid::tileWidth(scroll_->viewport()->width());
  // The tiles share one width taken from the viewport, and each height follows its photo's aspect.
  // adjustSize() then fits the surface to the new total height.
  for (ReviewDayGridTile* tile : tiles_) tile->setTileSize({width, ReviewDayGrid::tileHeight(tile->stack(), width)});
  content_->adjustSize();
}

void ReviewDayGridOverlay::scrollToSelected() {
  if (!selected_) return;
  // Applies any pending layout first; otherwise the tile's position could still be the one from
  // before its size changed.
  content_->layout()->activate();
  const int centre = selected_->mapTo(content_, QPoint(0, selected_->height() / 2)).y();
  // Puts the tile's middle at the viewport's middle: a centre at 900 in a viewport 600 high
  // scrolls to 600. The scroll bar limits the value, so tiles near either end stay off centre.
  scroll_->verticalScrollBar()->setValue(centre - scroll_->viewport()->height() / 2);
}

void ReviewDayGridOverlay::settle() {
  // The timer may fire after the store has dropped its day context; the reveal is then left out.
  if (!store_.dayContext()) return;
  scrollSettled_ = true;
  if (!selected_) {
    // The photo is not among the day's items: nothing to fly to, so the grid shows at once.
    heroActive_ = false;
    heroStarted_ = true;
    hero_->hide();
    revealed_ = true;
    applyProgress(1);
    return;
  }
  revealTo(selectedFrame());
}

void ReviewDayGridOverlay::revealTo(QRectF target) {
  // Lets the flight start once at most, and only after the scrolling has settled. An empty target
  // changes no flag, so a later call could still start it.
  if (!scrollSettled_ || !heroActive_ || heroStarted_ || target.isEmpty()) return;
  heroStarted_ = true;
  revealed_ = true;
  // Set before start(), because the flight's ticks interpolate towards it.
  heroTo_ = target;
  flight_.start();
}

void ReviewDayGridOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor backdrop = ReviewPalette(store_.isLightMode()).canvas();
  backdrop.setAlphaF(static_cast<float>(0.96 * progress_));
  painter.fillRect(rect(), backdrop);
}

void ReviewDayGridOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Comes before layoutTiles(), since the tile width is read from the viewport, which takes its
  // size from column_.
  placeChildren();
  layoutTiles();
}

void ReviewDayGridOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown again after being hidden; the scroll and the flight belong to the first
  // show alone.
  if (shownOnce_) return;
  shownOnce_ = true;
  layoutTiles();
  // The lazily built columns may move the tile after the first scroll: scroll twice.
  QTimer::singleShot(0, this, [this] {
    scrollToSelected();
    QTimer::singleShot(kSecondScrollMs, this, &ReviewDayGridOverlay::scrollToSelected);
  });
  // Counted from the show, not from the second scroll, so kSettleMs has to exceed kSecondScrollMs
  // for the hero's target to be measured at the tile's final place.
  QTimer::singleShot(kSettleMs, this, &ReviewDayGridOverlay::settle);
}
