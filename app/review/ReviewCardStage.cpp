/*
 * Draws the deck from the store's state and turns mouse and pinch input into calls on that store.
 * The store's deck and feedback signals and resizing lead to sync(), which matches the cards to
 * the window of ReviewCardLayout and starts a motion for each card whose target pose changed;
 * paintEvent() works out where the motions stand at that moment. Motions and badge changes are
 * timed by one clock, and the ticker requests repaints until they have settled. Poses are offsets
 * from the stage centre, and hit tests invert the same transform that painting uses.
 */
#include "ReviewCardStage.h"

#include "ReviewPhotoPane.h"

#include "ReviewMediaLoader.h"
#include "ReviewPhotoImage.h"

#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "design/DSAnimation.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "design/SymbolRegistry.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
const ReviewMotion kFollow = ReviewMotion::springOf(0.2, 1);
// The trash badge's and the swipe hint's springs.
constexpr qreal kMarkResponse = 0.3;
constexpr qreal kMarkDamping = 0.86;

qreal mix(qreal a, qreal b, qreal f) { return a + (b - a) * f; }

void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke, qreal line) {
  const qreal r = rect.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, r, r);
  painter.setPen(QPen(stroke, line));
  painter.setBrush(Qt::NoBrush);
  // Qt centres a stroke on its path, so the path is drawn in by half the line to keep the outline
  // inside the fill. A line of 0.8 on a capsule 30 high takes the radius from 15 to 14.6.
  painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), r - line / 2, r - line / 2);
}

// A symbol and a word side by side, centred in the rectangle, in white.
void paintLabel(QPainter& painter, const QRectF& rect, const QString& symbol, qreal symbolSide, const QString& text,
                const QFont& font, qreal spacing) {
  painter.setFont(font);
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
  const qreal total = symbolSide + spacing + textWidth;
  const qreal x = rect.center().x() - total / 2;
  SymbolRegistry::paint(painter, QRectF(x, rect.center().y() - symbolSide / 2, symbolSide, symbolSide), symbol, Qt::white);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(x + symbolSide + spacing, rect.top(), textWidth + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}
}  // namespace

ReviewCardStage::ReviewCardStage(NativeReviewStore& store, ReviewMediaLoader* loader, QWidget* parent)
    : QWidget(parent), store_(store), loader_(loader ? loader : &ReviewMediaLoader::shared()) {
  setObjectName(QStringLiteral("review.cards"));
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  clock_.start();
  ticker_.setInterval(15);
  ticker_.setTimerType(Qt::PreciseTimer);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    // The repaint is requested before the check, so the tick that stops the timer still draws.
    // That tick comes at least 20 ms after the last motion has settled, when paintEvent() counts
    // the cards as at rest and draws them smooth.
    update();
    const qint64 now = clock_.elapsed();
    const bool moving = std::any_of(cards_.cbegin(), cards_.cend(), [&](const Card& card) {
      const ReviewMotion& m = card.motion.motion;
      const qreal settle = m.spring ? DSAnimation::springSettleTime(m.response, m.damping) : m.duration;
      return (now - card.motion.startMs) < settle * 1000 + 20;
    });
    const bool marking = std::any_of(cards_.cbegin(), cards_.cend(), [&](const Card& card) {
      return card.markFrom != card.markTo &&
             (now - card.markStartMs) < DSAnimation::springSettleTime(kMarkResponse, kMarkDamping) * 1000 + 20;
    });
    if (!moving && !marking && !hover_->isAnimating() && !sink_->isAnimating() && !hint_->isAnimating()) ticker_.stop();
  });
  DSActivitySpinner::configure(spinner_);
  connect(&spinner_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  hover_ = new DSSpringValue(DSAnimation::spring(0.18, 1), [this] { update(); }, this);
  sink_ = new DSSpringValue(DSAnimation::spring(0.3, 0.8), [this] { update(); }, this);
  hint_ = new DSSpringValue(DSAnimation::spring(kMarkResponse, kMarkDamping), [this] { update(); }, this);
  connect(&store_, &NativeReviewStore::deckChanged, this, [this] { sync(store_.lastMotion()); });
  connect(&store_, &NativeReviewStore::feedbackChanged, this, [this] {
    sink_->setTarget(store_.deleteSinkVisible() ? 1 : 0);
    // The hint keeps its last words while it fades out.
    if (const auto hint = store_.verticalHint()) lastHint_ = *hint;
    hint_->setTarget(store_.verticalHint() ? 1 : 0);
    sync(kFollow);
  });
  connect(&store_, &NativeReviewStore::lightModeChanged, this, qOverload<>(&QWidget::update));
  sync(kFollow);
}

ReviewCardStage::~ReviewCardStage() = default;

QSizeF ReviewCardStage::cardSize() const {
  // A stage 1000 wide leaves 932 between the margins, which gives a card of 316.88 × 411.944; one
  // narrower than both margins counts as 0 and gets the least width, 300.
  return ReviewCardLayout::cardSize(QSizeF(std::max<qreal>(0, width() - 2 * kSideMargin), height()));
}

QStringList ReviewCardStage::cardIds() const {
  QStringList ids;
  const ReviewCardLayout::Window w = ReviewCardLayout::window(store_.items(), store_.index(),
                                                              store_.swipeExit() ? std::optional(store_.swipeExit()->stackId) : std::nullopt);
  for (int p = w.first; p <= w.last; ++p) ids << store_.items()[static_cast<size_t>(p)].stackId;
  return ids;
}

// The pointer lasts only as long as the card stays in the window, as sync() deletes the photo
// together with its card. Null for a stack without a card.
ReviewPhotoImage* ReviewCardStage::photo(const QString& stackId) const {
  const auto it = cards_.constFind(stackId);
  return it == cards_.cend() ? nullptr : it->photo;
}

std::optional<ReviewCardPose> ReviewCardStage::presentedPose(const QString& stackId) const {
  const auto it = cards_.constFind(stackId);
  if (it == cards_.cend()) return std::nullopt;
  return poseAt(it->motion, clock_.elapsed());
}

std::optional<ReviewCardPose> ReviewCardStage::targetPose(const QString& stackId) const {
  const auto it = cards_.constFind(stackId);
  if (it == cards_.cend()) return std::nullopt;
  return it->motion.to;
}

// Needs a valid position in a deck that is not empty, which sync() takes from window(). The index
// is clamped in the same way there, so both agree on the front card.
ReviewCardPose ReviewCardStage::currentTarget(int position) const {
  const GalleryStack& stack = store_.items()[static_cast<size_t>(position)];
  const int delta = position - std::clamp(store_.index(), 0, static_cast<int>(store_.items().size()) - 1);
  ReviewCardLayout::Leaving leaving = ReviewCardLayout::Leaving::no;
  if (delta < 0 && store_.swipeExit() && store_.swipeExit()->stackId == stack.stackId) {
    leaving = store_.swipeExit()->direction == DeckSwipeDirection::up ? ReviewCardLayout::Leaving::up
                                                                     : ReviewCardLayout::Leaving::down;
  }
  const qreal progress = delta == 0 ? ReviewCardLayout::swipeProgress(store_.verticalAccumulator()) : 0;
  return ReviewCardLayout::pose(delta, leaving, progress, delta == 0 ? store_.cardDrag() : 0, cardSize(), height());
}

// Brings cards_ in line with the store: drops cards outside the window, builds missing ones and
// sends those with a new target on their way. A card whose target is unchanged keeps its running
// motion, so frequent calls do not restart it.
void ReviewCardStage::sync(const ReviewMotion& motion) {
  const QStringList ids = cardIds();
  const qint64 now = clock_.elapsed();
  // Cards that left the window go, with their loads.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (ids.contains(it.key())) {
      ++it;
      continue;
    }
    delete it->photo;
    it = cards_.erase(it);
  }
  const ReviewCardLayout::Window w = ReviewCardLayout::window(store_.items(), store_.index(),
                                                              store_.swipeExit() ? std::optional(store_.swipeExit()->stackId) : std::nullopt);
  const QSizeF card = cardSize();
  const qreal scale = devicePixelRatioF();
  // An empty deck would give std::clamp an upper bound of -1, below its lower one, which is
  // undefined, hence the inner maximum.
  const int front = std::clamp(store_.index(), 0, std::max(0, static_cast<int>(store_.items().size()) - 1));
  for (int p = w.first; p <= w.last; ++p) {
    const GalleryStack& stack = store_.items()[static_cast<size_t>(p)];
    const ReviewCardPose target = currentTarget(p);
    auto it = cards_.find(stack.stackId);
    if (it == cards_.end()) {
      Card fresh;
      fresh.photo = new ReviewPhotoImage(stack, card, scale, ReviewMediaTarget::ContentMode::fill, loader_, this);
      connect(fresh.photo, &ReviewPhotoImage::changed, this, qOverload<>(&QWidget::update));
      // From and to are equal, so a new card stands in its place at once; its badge likewise
      // starts at its final value.
      fresh.motion = {target, target, motion, now};
      fresh.markFrom = fresh.markTo = store_.deck().decision(stack.stackId) == ReviewDecision::remove ? 1 : 0;
      it = cards_.insert(stack.stackId, fresh);
    } else if (it->motion.to != target) {
      // The new motion starts from the pose shown now, not from the old target, so a card
      // redirected in mid-flight does not jump.
      it->motion = {poseAt(it->motion, now), target, motion, now};
    }
    // Only the front card may fetch its photo from the cloud; a card that comes to the front
    // loads again with the download allowed.
    it->photo->setAllowCloudDownload(p == front);
    // A hidden stage loads nothing here; showEvent() catches up.
    if (isVisible()) it->photo->load();
  }
  syncMarks(now);
  if (!ticker_.isActive()) ticker_.start();
  update();
}

qreal ReviewCardStage::markAt(const Card& card, qint64 nowMs) const {
  if (card.markFrom == card.markTo) return card.markTo;
  const qreal t = std::max<qreal>(0, (nowMs - card.markStartMs) / 1000.0);
  return card.markFrom + (card.markTo - card.markFrom) * DSAnimation::springPosition(kMarkResponse, kMarkDamping, t);
}

void ReviewCardStage::syncMarks(qint64 nowMs) {
  for (auto it = cards_.begin(); it != cards_.end(); ++it) {
    const qreal target = store_.deck().decision(it.key()) == ReviewDecision::remove ? 1 : 0;
    if (target == it->markTo) continue;
    // Must be read before the fields below change, since markAt() uses them. A badge taken back at
    // 0.6 on its way in fades from 0.6 to 0, not from 1.
    it->markFrom = markAt(*it, nowMs);
    it->markTo = target;
    it->markStartMs = nowMs;
  }
}

qreal ReviewCardStage::deleteBadgeShown(const QString& stackId) const {
  const auto it = cards_.constFind(stackId);
  return it == cards_.cend() ? 0 : markAt(*it, clock_.elapsed());
}

qreal ReviewCardStage::hintShown() const { return hint_->value(); }

// Gives the pose at a moment by mixing both ends with one fraction f. A spring takes f from its
// curve; a timed motion eases out, so half its duration gives 1 - 0.5 × 0.5 = 0.75; a duration of
// 0 leaves f at 1 and lands on the target at once.
ReviewCardPose ReviewCardStage::poseAt(const Motion& m, qint64 nowMs) const {
  const qreal t = std::max<qreal>(0, (nowMs - m.startMs) / 1000.0);
  qreal f = 1;
  if (m.motion.spring) {
    f = DSAnimation::springPosition(m.motion.response, m.motion.damping, t);
  } else if (m.motion.duration > 0) {
    const qreal x = std::min<qreal>(1, t / m.motion.duration);
    f = 1 - (1 - x) * (1 - x);
  }
  ReviewCardPose p;
  p.scale = mix(m.from.scale, m.to.scale, f);
  p.rotation = mix(m.from.rotation, m.to.rotation, f);
  p.rotation3d = mix(m.from.rotation3d, m.to.rotation3d, f);
  p.x = mix(m.from.x, m.to.x, f);
  p.y = mix(m.from.y, m.to.y, f);
  // A spring's fraction may pass 1, which a position can follow but an opacity cannot. The z below
  // is not mixed, so the stacking order changes as soon as the motion starts.
  p.opacity = std::clamp(mix(m.from.opacity, m.to.opacity, f), 0.0, 1.0);
  p.z = m.to.z;
  return p;
}

QTransform ReviewCardStage::transformFor(const ReviewCardPose& pose) const {
  // The turn about the (nearly) vertical axis shows as the card narrowing and leaning a
  // little; an affine stand-in for the perspective keeps painting cheap.
  const qreal turn = qDegreesToRadians(pose.rotation3d);
  // Qt applies the last call first: a point is scaled, rotated in the plane, narrowed, sheared and
  // only then moved to its place on the stage. In another order the offsets x and y would be
  // scaled and turned with the card.
  QTransform t;
  t.translate(width() / 2.0 + pose.x, height() / 2.0 + pose.y);
  t.shear(0, std::sin(turn) * 0.16);
  t.scale(std::cos(turn), 1);
  t.rotate(pose.rotation);
  t.scale(pose.scale, pose.scale);
  return t;
}

const QPixmap& ReviewCardStage::faceFor(Card& card, const ReviewDeckCard::Face& face) {
  const bool spinning = ReviewPhotoPane::spins(face.state, !face.photo.isNull(), true);
  // The key gathers values that change the face's look, so a look is drawn once and then reused
  // from frame to frame. The spinner's step counts only while it shows; otherwise a still card
  // would be redrawn at each step.
  const QString fullKey = QStringLiteral("%1|%2|%3|%4|%5|%6x%7|%8|%9|%10")
                              .arg(face.photo.cacheKey())
                              .arg(face.isFront)
                              .arg(face.isLightMode)
                              .arg(static_cast<int>(face.state.status.kind))
                              .arg(spinning ? face.spinnerLead : -1)
                              .arg(face.size.width())
                              .arg(face.size.height())
                              .arg(face.state.offlineVolume.value_or(QString()))
                              .arg(face.state.status.progress)
                              .arg(face.state.isLibraryPhoto ? QStringLiteral("L") : face.state.status.reason);
  if (fullKey == card.faceKey && !card.face.isNull()) return card.face;
  const qreal margin = DSShadowCache::extent(24) + 14;
  const qreal dpr = devicePixelRatioF();
  QPixmap pixmap((QSizeF(face.size.width() + 2 * margin, face.size.height() + 2 * margin) * dpr).toSize());
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.translate(face.size.width() / 2 + margin, face.size.height() / 2 + margin);
  ReviewDeckCard::paint(painter, face);
  // With the painter still open, Qt would make a deep copy of the pixmap in the assignment below
  // rather than share its data.
  painter.end();
  card.face = pixmap;
  card.faceKey = fullKey;
  return card.face;
}

// Returns the photo scaled to the card, or a null pixmap while there is no frame to draw. Keeping
// the pixmap also keeps its cacheKey, which is part of the face key in faceFor(); a newly made one
// for each frame would force the face to be redrawn each time.
QPixmap ReviewCardStage::pixmapFor(Card& card) {
  const std::optional<ReviewDecodedFrame> frame = card.photo->frameToDraw();
  if (!frame) return {};
  const QSize pixels = (cardSize() * devicePixelRatioF()).toSize();
  if (card.scaledFor != frame->image.cacheKey() || card.scaledSize != pixels || card.scaled.isNull()) {
    card.scaled = ReviewDeckCard::filled(*frame, pixels, devicePixelRatioF());
    card.scaledFor = frame->image.cacheKey();
    card.scaledSize = pixels;
  }
  return card.scaled;
}

void ReviewCardStage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qint64 now = clock_.elapsed();
  const QSizeF size = cardSize();
  // Cards in motion are drawn without filtering: the eye cannot tell, and the last frame of a
  // move, at rest, is drawn smooth.
  const bool moving = std::any_of(cards_.cbegin(), cards_.cend(), [&](const Card& card) {
    const ReviewMotion& m = card.motion.motion;
    const qreal settle = m.spring ? DSAnimation::springSettleTime(m.response, m.damping) : m.duration;
    return (now - card.motion.startMs) < settle * 1000;
  });
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !moving);
  painter.setRenderHint(QPainter::Antialiasing, !moving);
  struct Drawn {
    QString id;
    ReviewCardPose pose;
  };
  std::vector<Drawn> drawn;
  for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) drawn.push_back({it.key(), poseAt(it->motion, now)});
  // Back to front, as QHash gives no useful order: a leaving card at z 59 comes after the front
  // card at 20 and covers it.
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.pose.z < b.pose.z; });
  const GalleryStack* front = store_.current();
  bool spinning = false;
  for (const Drawn& d : drawn) {
    // Skipped cards neither prepare a pixmap nor keep the spinner running.
    if (d.pose.opacity <= 0.003) continue;
    Card& card = cards_[d.id];
    const bool isFront = front && front->stackId == d.id;
    ReviewCardPose pose = d.pose;
    if (isFront) pose.scale *= 1 + 0.014 * hover_->value();
    painter.save();
    painter.setTransform(transformFor(pose));
    painter.setOpacity(pose.opacity);
    ReviewDeckCard::Face face;
    face.size = size;
    face.isFront = isFront;
    face.isLightMode = store_.isLightMode();
    face.photo = pixmapFor(card);
    face.state = ReviewPhotoPane::stateOf(*card.photo);
    spinning = spinning || ReviewPhotoPane::spins(face.state, !face.photo.isNull(), true);
    face.spinnerLead = spinner_.currentValue().toInt();
    const QPixmap& pixmap = faceFor(card, face);
    const QSizeF logical = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), pixmap);
    // It may have been switched off for the motion above; the badge and the capsules are shapes
    // drawn afresh in each frame. The restore() below undoes it for the next card.
    painter.setRenderHint(QPainter::Antialiasing);
    ReviewDeckCard::paintDeleteBadge(painter, size, markAt(card, now));
    const bool leaving = store_.swipeExit() && store_.swipeExit()->stackId == d.id && !isFront;
    if (isFront && !leaving && hint_->value() > 0.001) paintHint(painter, size, lastHint_, hint_->value());
    if (leaving && store_.swipeExit()->direction == DeckSwipeDirection::down) paintKeepStamp(painter);
    painter.restore();
  }
  if (sink_->value() > 0.01) paintSink(painter);
  // Decided from what was just painted, so the animation, which itself asks for repaints, runs
  // only while a visible card needs it.
  if (spinning && spinner_.state() != QAbstractAnimation::Running) spinner_.start();
  if (!spinning && spinner_.state() == QAbstractAnimation::Running) spinner_.stop();
}

void ReviewCardStage::paintHint(QPainter& painter, QSizeF card, ReviewDecision hint, qreal shown) const {
  const bool cut = hint == ReviewDecision::remove;
  const QString text = cut ? QStringLiteral("剪掉") : QStringLiteral("保留");
  const QFont font = DS::Font::system(10.5, QFont::DemiBold);
  const qreal width = 10 + 9 + 5 + QFontMetricsF(font).horizontalAdvance(text) + 10;
  // The origin is the card's centre. On a card 400 high the capsule spans -188 to -162 for a cut
  // and 162 to 188 for a keep, 12 from the edge its arrow points to.
  const qreal y = cut ? -card.height() / 2 + 12 : card.height() / 2 - 12 - 26;
  const QRectF rect(-width / 2, y, width, 26);
  // It comes in and goes out growing from, or shrinking to, 0.9 of its size as it fades.
  painter.save();
  // setOpacity() replaces the value, so the card's own opacity is multiplied in.
  painter.setOpacity(painter.opacity() * std::clamp(shown, 0.0, 1.0));
  // The limit of 1.2 lets an overshooting spring swell the capsule to 1.02 of its size; the moves
  // around the scaling keep its centre in place.
  const qreal scale = 0.9 + 0.1 * std::clamp(shown, 0.0, 1.2);
  painter.translate(rect.center());
  painter.scale(scale, scale);
  painter.translate(-rect.center());
  QColor fill = cut ? ReviewTheme::danger() : ReviewTheme::keep();
  fill.setAlphaF(0.92f);
  paintCapsule(painter, rect, fill, QColor::fromRgbF(1, 1, 1, 0.3f), 0.7);
  paintLabel(painter, rect, cut ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"), 9, text, font, 5);
  painter.restore();
}

void ReviewCardStage::paintKeepStamp(QPainter& painter) const {
  const QFont font = DS::Font::system(12, QFont::DemiBold);
  const qreal width = 13 + 10 + 6 + QFontMetricsF(font).horizontalAdvance(QStringLiteral("保留")) + 13;
  const QRectF rect(-width / 2, -15, width, 30);
  QColor stroke = ReviewTheme::keep();
  stroke.setAlphaF(0.7f);
  paintCapsule(painter, rect, QColor::fromRgbF(0, 0, 0, 0.76f), stroke, 0.8);
  paintLabel(painter, rect, QStringLiteral("checkmark"), 10, QStringLiteral("保留"), font, 6);
}

void ReviewCardStage::paintSink(QPainter& painter) const {
  const qreal v = sink_->value();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(std::clamp<qreal>(v, 0, 1));
  // The same 22 from the top at which pose() ends a cut card, so the card shrinks into this
  // capsule.
  painter.translate(width() / 2.0, 22);
  painter.scale(0.72 + 0.28 * v, 0.72 + 0.28 * v);
  const QRectF rect(-46, -15, 92, 30);
  QColor glow = ReviewTheme::danger();
  glow.setAlphaF(0.3f);
  DSShadowCache::paint(painter, rect, 15, 14, QPointF(0, 4), glow);
  paintCapsule(painter, rect, ReviewTheme::danger(), QColor::fromRgbF(1, 1, 1, 0.44f), 0.8);
  paintLabel(painter, rect, QStringLiteral("scissors"), 10, QStringLiteral("剪掉"), DS::Font::system(11.5, QFont::DemiBold), 6);
  painter.restore();
}

// The store learns the new size first; existing photos are resized here because sync() gives a
// size only to new ones. The motion of zero duration then puts the cards in place without an
// animation.
void ReviewCardStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  store_.setStageSize(QSizeF(std::max<qreal>(0, width() - 2 * kSideMargin), height()));
  store_.setDisplayScale(devicePixelRatioF());
  for (Card& card : cards_) {
    card.photo->setPaneSize(cardSize(), devicePixelRatioF());
    if (isVisible()) card.photo->load();
  }
  sync(ReviewMotion::easeOut(0));
}

bool ReviewCardStage::event(QEvent* event) {
  if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
  auto* gesture = static_cast<QNativeGestureEvent*>(event);
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      pinchScale_ = 1;
      pinchOnFront_ = frontContains(gesture->position());
      break;
    case Qt::ZoomNativeGesture:
      // Each event carries a relative change, so the steps multiply: two of -0.08 give 0.92 × 0.92
      // = 0.8464, just under the 0.86 that opens the day.
      pinchScale_ *= 1 + gesture->value();
      break;
    case Qt::EndNativeGesture:
      // The pinch does not scale the card while it lasts; only its end counts.
      if (pinchOnFront_ && pinchScale_ < 0.86 && store_.current()) store_.openDayGrid(GalleryStack(*store_.current()));
      pinchScale_ = 1;
      pinchOnFront_ = false;
      break;
    default:
      return QWidget::event(event);
  }
  return true;
}

void ReviewCardStage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  for (Card& card : cards_) card.photo->load();
}

// Tests against the pose shown now, so a card in flight is hit where it is seen, by mapping the
// point back into the card's untransformed rectangle. The hover lift is left out, so the hit area
// does not change with hovering.
bool ReviewCardStage::frontContains(QPointF point) const {
  const GalleryStack* front = store_.current();
  if (!front || !cards_.contains(front->stackId)) return false;
  const ReviewCardPose pose = poseAt(cards_.value(front->stackId).motion, clock_.elapsed());
  bool invertible = false;
  const QTransform inverse = transformFor(pose).inverted(&invertible);
  return invertible && ReviewDeckCard::cardRect(cardSize()).contains(inverse.map(point));
}

// Only a change goes on, as repeated mouse moves call this with the same id. The ticker has to be
// started, since it stops itself when nothing moves.
void ReviewCardStage::setHovered(std::optional<QString> id) {
  if (id == hoveredId_) return;
  hoveredId_ = std::move(id);
  hover_->setTarget(hoveredId_ ? 1 : 0);
  if (!ticker_.isActive()) ticker_.start();
}

void ReviewCardStage::mouseMoveEvent(QMouseEvent* event) {
  if (pressAt_) {
    const qreal dx = event->position().x() - pressAt_->x();
    // The distance is the sum of both axes, so 5 across and 3 down reach the threshold of 8. Once
    // begun, a drag stays one even if the pointer returns, and dx counts from the press, not from
    // the threshold.
    if (!dragging_ && std::abs(event->position().x() - pressAt_->x()) + std::abs(event->position().y() - pressAt_->y()) >= kDragThreshold) {
      dragging_ = true;
    }
    if (dragging_) store_.setCardDrag(dx);
    return;
  }
  const GalleryStack* front = store_.current();
  if (front && frontContains(event->position())) {
    setHovered(front->stackId);
  } else if (hoveredId_) {
    setHovered(std::nullopt);
  }
}

void ReviewCardStage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !frontContains(event->position())) return;
  pressAt_ = event->position();
  dragging_ = false;
}

void ReviewCardStage::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  const qreal dx = event->position().x() - pressAt_->x();
  const bool dragged = dragging_;
  pressAt_.reset();
  dragging_ = false;
  store_.setCardDrag(0);
  if (!dragged) return;
  // Both limits are strict: -66 stays on the card, -67 goes to the next one.
  if (dx < -kDragStep) {
    store_.goNext();
  } else if (dx > kDragStep) {
    store_.goPrevious();
  }
}

void ReviewCardStage::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(std::nullopt);
}
