/*
 * Draws a dial of coloured arcs around a photo disc and turns pointer input into store calls.
 * Mouse handlers call the store, its change signals run syncTargets(), and that sets the targets
 * of the springs, whose callbacks mark the cached frame dirty. The next paint rebuilds the frame
 * from the springs' current values, reusing a second cached pixmap for the disc while its key
 * stays the same. Hit testing uses the settled size of each arc's state, not the animated one, so
 * the target does not shift while an arc eases.
 */
#include "LumenAstrolabeStage.h"

#include "MechanicalApertureIris.h"
#include "NativeLumenAtlasStore.h"
#include "OpticalArcShape.h"
#include "OpticalVernierDial.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSShutterSparkBurstView.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>

#include <cmath>

namespace {

constexpr qreal kDialSide = 416;

qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

// Rest → hovered → active as a level of 0 → 1 → 2.
qreal byLevel(qreal level, qreal rest, qreal hovered, qreal active) {
  // With stops 296, 306 and 312, level 1.5 gives 309. The clamps keep a spring that overshoots 2
  // or dips below 0 from drawing past the end stops.
  if (level <= 1) return lerp(rest, hovered, std::max<qreal>(0, level));
  return lerp(hovered, active, std::min<qreal>(1, level - 1));
}

}  // namespace

// The store is kept by reference and must outlive the stage. An empty onPreview is allowed; the
// release handler checks for it.
LumenAstrolabeStage::LumenAstrolabeStage(NativeLumenAtlasStore& store, std::function<void(const GalleryStack&)> onPreview,
                                         QWidget* parent)
    : QWidget(parent),
      store_(store),
      onPreview_(std::move(onPreview)),
      rotation_(new DSSpringValue(DSAnimation::spring(0.62, 0.8), [this] { markDirty(); }, this)),
      iris_(new DSSpringValue(DSAnimation::spring(0.42, 0.78), [this] { markDirty(); }, this, 0.85)),
      heroScale_(new DSSpringValue(DSAnimation::spring(0.45, 0.82), [this] { markDirty(); }, this, 1.0)),
      sparks_(new DSShutterSparkBurstView(this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setMinimumSize(420, 420);
  setMaximumSize(480, 450);
  // The spark view lies over the middle of the stage and would otherwise take the clicks meant for
  // the disc.
  sparks_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sparks_->setSparkCount(14);
  sparks_->resize(280, 280);

  // One handler serves all these signals, because syncTargets() reads the store afresh and does
  // not need to know what changed.
  const auto sync = [this] {
    syncTargets();
    markDirty();
  };
  connect(&store_, &NativeLumenAtlasStore::segmentsChanged, this, sync);
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, sync);
  connect(&store_, &NativeLumenAtlasStore::selectedSegmentIdChanged, this, sync);
  connect(&store_, &NativeLumenAtlasStore::hoveredSegmentIdChanged, this, sync);
  connect(&store_, &NativeLumenAtlasStore::irisHoverChanged, this, sync);
  connect(&store_, &NativeLumenAtlasStore::shutterPulseChanged, this, sync);
  // A new hero photo fades in over what the disc showed, 0.3 s ease-in-out.
  heroFade_.setDuration(300);
  heroFade_.setEasingCurve(QEasingCurve::InOutQuad);
  heroFade_.setStartValue(0.0);
  heroFade_.setEndValue(1.0);
  connect(&heroFade_, &QVariantAnimation::valueChanged, this, &LumenAstrolabeStage::markDirty);
  connect(&heroFade_, &QVariantAnimation::finished, this, [this] {
    // Lets go of the old photo once the new one covers it fully.
    fadingFrom_ = QImage();
    markDirty();
  });
  shownHero_ = store_.heroImage();
  connect(&store_, &NativeLumenAtlasStore::heroImageChanged, this, [this] {
    // The cache key identifies the image's pixels, so a signal that brings the same photo does not
    // restart the fade.
    if (store_.heroImage().cacheKey() == shownHero_.cacheKey()) return;
    // The old photo has to be saved before shownHero_ is replaced. Whether it was null is noted
    // separately, because fadingFrom_ is also null when no fade is running.
    fadingFrom_ = shownHero_;
    fadingFromPlaceholder_ = shownHero_.isNull();
    shownHero_ = store_.heroImage();
    // start() does nothing on a running animation, so a photo arriving in mid-fade needs the stop
    // to begin again from 0.
    heroFade_.stop();
    heroFade_.start();
    markDirty();
  });
  connect(&store_, &NativeLumenAtlasStore::sparkTokenChanged, this, [this] {
    // The colour is set before the token, so that a burst set off by the token already has the
    // active arc's tint.
    sparks_->setColor(DynamicColor::fixed(accent()));
    sparks_->setTriggerToken(store_.sparkToken());
  });
  connect(&Appearance::shared(), &Appearance::changed, this, &LumenAstrolabeStage::markDirty);
  // Has to run before the lines below: it creates the arc springs and sets the targets they jump
  // to.
  syncTargets();
  // The first frame shows the settled state, not a spring from zero.
  rotation_->setTarget(rotation_->target(), false);
  for (auto& [id, motion] : arcs_) {
    motion.level->setTarget(motion.level->target(), false);
    motion.lit->setTarget(motion.lit->target(), false);
  }
}

qreal LumenAstrolabeStage::dialRotationTarget(std::optional<double> activeMidAngle) {
  // The dial turns back by a quarter of the arc's distance from 12 o'clock, which is -90. A middle
  // angle of -90 gives 0 and one of 90 gives -45.
  return activeMidAngle ? -(*activeMidAngle + 90) / 4 : 0;
}

qreal LumenAstrolabeStage::dialRotation() const { return rotation_->value(); }

qreal LumenAstrolabeStage::irisOpenness() const { return iris_->value(); }

QColor LumenAstrolabeStage::accent() const {
  const auto active = store_.activeSegment();
  return active ? active->color : DS::Color::accent.current();
}

LumenAstrolabeStage::ArcState LumenAstrolabeStage::stateOf(const QString& id) const {
  const auto active = store_.activeSegment();
  // An arc that is both active and hovered counts as active, so it takes the larger size.
  if (active && active->id == id) return ArcState::active;
  if (store_.hoveredSegmentId() == id) return ArcState::hovered;
  return ArcState::rest;
}

QRectF LumenAstrolabeStage::arcFrame(ArcState state) const {
  // These sides are the stops that paintArcs() uses for levels 2, 1 and 0. Change both together,
  // or the hit band drifts off the drawn arc.
  const qreal side = state == ArcState::active ? 312 : state == ArcState::hovered ? 306 : 296;
  return {stageCentre() - QPointF(side / 2, side / 2), QSizeF(side, side)};
}

// Sets targets only; the drawn values follow as the springs run. It also makes arcs_ hold the same
// ids as the store's segments.
void LumenAstrolabeStage::syncTargets() {
  const std::vector<LumenSegment> segments = store_.segments();
  const auto active = store_.activeSegment();
  rotation_->setTarget(dialRotationTarget(active ? std::optional(active->midAngle()) : std::nullopt));
  // The shutter pulse outranks the hover, so the iris goes to 0.56 even while the pointer rests on
  // the disc.
  const qreal openness = store_.shutterPulse() ? 0.56 : store_.irisHover() ? 0.94 : 0.85;
  iris_->setTarget(openness);
  heroScale_->setTarget(store_.irisHover() ? 1.06 : 1.0);

  std::map<QString, ArcMotion> next;
  for (const LumenSegment& s : segments) {
    ArcMotion motion;
    // Springs are carried over by id, so an arc that survives a change of segments eases on from
    // where it is. Taking them out of arcs_ leaves behind just the ids that have no segment any
    // more, for the loop below to delete.
    if (auto it = arcs_.find(s.id); it != arcs_.end()) {
      motion = it->second;
      arcs_.erase(it);
    } else {
      // Hover moves on a quicker spring than the active arc.
      motion.level = new DSSpringValue(DSAnimation::spring(0.34, 0.78), [this] { markDirty(); }, this);
      // Starts at 1, so a new arc is not dimmed until its target says so.
      motion.lit = new DSSpringValue(DSAnimation::spring(0.24, 0.8), [this] { markDirty(); }, this, 1);
    }
    const ArcState state = stateOf(s.id);
    // With nothing active, every arc is lit; otherwise the arcs at rest dim.
    const bool lit = !active || state != ArcState::rest;
    const qreal level = state == ArcState::active ? 2 : state == ArcState::hovered ? 1 : 0;
    motion.level->setTarget(level);
    motion.lit->setTarget(lit ? 1 : 0);
    next.emplace(s.id, motion);
  }
  for (auto& [id, gone] : arcs_) {
    // ArcMotion holds bare pointers, so dropping the map entry alone would leave the springs
    // behind.
    delete gone.level;
    delete gone.lit;
  }
  arcs_ = std::move(next);
  // The arc under the pointer may have gone with the old segments. Forgetting it here keeps a
  // later move from calling leaveSegment() with its id.
  if (pointerSegment_ && !arcs_.count(*pointerSegment_)) pointerSegment_.reset();
}

std::optional<QString> LumenAstrolabeStage::segmentAt(const QPointF& point) const {
  const std::vector<LumenSegment> segments = store_.segments();
  // Later arcs lie on top.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    // The band is wider than the strokes, which run from 17 to 26 points, so a thin arc at rest is
    // still easy to hit.
    const QPainterPath band =
        OpticalArcShape::hitPath(arcFrame(stateOf(it->id)), it->startAngle, it->endAngle, kHitThickness);
    if (band.contains(point)) return it->id;
  }
  return std::nullopt;
}

bool LumenAstrolabeStage::discContains(const QPointF& point) const {
  return QLineF(stageCentre(), point).length() <= kDiscRadius;
}

void LumenAstrolabeStage::pointerAt(const QPointF& point) {
  const std::optional<QString> hit = segmentAt(point);
  if (hit != pointerSegment_) {
    // Copied first, because the store calls below can run syncTargets(), which may reset
    // pointerSegment_.
    const std::optional<QString> left = pointerSegment_;
    pointerSegment_ = hit;
    // The new arc's enter comes first, so a quick move from A to B never passes through none.
    if (hit) store_.setHoveredSegment(hit);
    if (left) store_.leaveSegment(*left);
  }
  const bool onDisc = !hit && discContains(point);
  store_.setIrisHover(onDisc);
  setCursor(hit || onDisc ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LumenAstrolabeStage::mouseMoveEvent(QMouseEvent* event) { pointerAt(event->position()); }

void LumenAstrolabeStage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The press only remembers what it landed on; the action waits for the release. At most one of
  // the two fields is set.
  pressedSegment_ = segmentAt(event->position());
  pressedDisc_ = !pressedSegment_ && discContains(event->position());
}

void LumenAstrolabeStage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<QString> hit = segmentAt(event->position());
  // A click counts only if press and release hit the same arc, so dragging off it cancels. The
  // equality with a set optional also means that hit holds a value.
  if (pressedSegment_ && hit == pressedSegment_) {
    store_.clickSegment(*hit);
  } else if (pressedDisc_ && !hit && discContains(event->position())) {
    // front() needs a non-empty list, so with no stacks a click on the disc does nothing.
    if (!store_.filmStacks().empty() && onPreview_) onPreview_(store_.filmStacks().front());
  }
  pressedSegment_.reset();
  pressedDisc_ = false;
}

void LumenAstrolabeStage::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (pointerSegment_) {
    const QString left = *pointerSegment_;
    // Reset before the store is told, so handlers run by that call already see no arc under the
    // pointer.
    pointerSegment_.reset();
    store_.leaveSegment(left);
  }
  store_.setIrisHover(false);
}

bool LumenAstrolabeStage::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The disc and the arcs share one widget, so the tip is chosen by position rather than set for
    // the whole widget.
    if (!segmentAt(help->pos()) && discContains(help->pos())) {
      QToolTip::showText(help->globalPos(), QStringLiteral("点击预览当前光圈精选原片"), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

qreal LumenAstrolabeStage::heroFadeProgress() const {
  // The animation's value is read only while it runs. Before the first fade it could be the start
  // value 0, which would hide the photo.
  return heroFade_.state() == QAbstractAnimation::Running ? heroFade_.currentValue().toReal() : 1.0;
}

void LumenAstrolabeStage::markDirty() {
  // update() alone would just draw the old frame_ again; clearing the flag is what makes
  // paintEvent() render anew.
  frameValid_ = false;
  update();
}

void LumenAstrolabeStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  frameValid_ = false;
  // 140 is half the 280-point side set in the constructor, which keeps the sparks centred on the
  // disc.
  sparks_->move((stageCentre() - QPointF(140, 140)).toPoint());
}

void LumenAstrolabeStage::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // Rounded up so that a fractional scale keeps its last column and row: 455 points at 1.25 make
  // 568.75, so 569 pixels.
  const QSize pixels(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
  // The pixel ratio is checked as well, since moving to another screen can change it without a
  // call to markDirty().
  if (!frameValid_ || frame_.size() != pixels || frame_.devicePixelRatio() != dpr) {
    // A pixmap of the right size is cleared and reused, which saves an allocation for each step of
    // an animation.
    if (frame_.size() != pixels) frame_ = QPixmap(pixels);
    frame_.setDevicePixelRatio(dpr);
    frame_.fill(Qt::transparent);
    QPainter layer(&frame_);
    renderStage(layer);
    frameValid_ = true;
  }
  QPainter(this).drawPixmap(0, 0, frame_);
}

void LumenAstrolabeStage::renderStage(QPainter& p) {
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const bool dark = Appearance::shared().isDark();
  const QColor tint = accent();
  const QPointF c = stageCentre();

  p.save();
  // With the origin at the centre, the rotation pivots there and the dial's rectangle can be
  // centred on 0, 0.
  p.translate(c);
  p.rotate(rotation_->value());
  // Drawn as lines each time: cheaper than turning an image of the dial.
  OpticalVernierDial::paint(p, QRectF(-kDialSide / 2, -kDialSide / 2, kDialSide, kDialSide), dark, tint);
  p.restore();

  // The pointer at 12 o'clock, which never turns.
  QPainterPath pointer;
  // The tip is 210.5 points above the centre, 2.5 beyond the dial's edge at 208, and points down
  // at it.
  const QPointF tip = c - QPointF(0, 214 - 3.5);
  pointer.moveTo(tip + QPointF(-4, -7));
  pointer.lineTo(tip + QPointF(4, -7));
  pointer.lineTo(tip);
  pointer.closeSubpath();
  p.fillPath(pointer, tint);

  paintArcs(p);
  paintDisc(p, dark, tint);
  paintCaption(p);
}

void LumenAstrolabeStage::paintArcs(QPainter& p) {
  const QPointF c = stageCentre();
  for (const LumenSegment& s : store_.segments()) {
    const auto it = arcs_.find(s.id);
    // An arc that has no springs is drawn at rest and lit rather than skipped.
    const qreal level = it != arcs_.end() ? it->second.level->value() : 0;
    const qreal lit = it != arcs_.end() ? it->second.lit->value() : 1;
    const qreal side = byLevel(level, 296, 306, 312);
    const qreal width = byLevel(level, 17, 22, 26);
    const QRectF frame(c - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QPainterPath arc = OpticalArcShape::path(frame, s.startAngle, s.endAngle);
    // Clamped because a spring can overshoot: lit at 1.1 would give an opacity of 1.014.
    const qreal opacity = lerp(0.42, 0.96, std::clamp<qreal>(lit, 0, 1));
    // The glow begins past level 1, so a hovered arc has none and level 1.5 has half of it.
    const qreal glow = std::clamp<qreal>(level - 1, 0, 1);
    p.save();
    p.setOpacity(opacity);
    if (glow > 0.01) {
      // A soft glow in the arc's colour: wider, fainter strokes under the arc.
      const qreal passes[][2] = {{18, 0.08}, {8, 0.18}};
      for (const auto& pass : passes) {
        // At full glow the strokes are 44 and 34 points wide, with colour factors of about 0.08
        // and 0.18. The wider, fainter one goes down first.
        p.strokePath(arc, QPen(ColorMix::faded(s.color, 0.45 * pass[1] * glow * 2.2), width + pass[0], Qt::SolidLine, Qt::RoundCap));
      }
    }
    // The sweep has the same colour at both ends, so no seam shows where it closes. It is centred
    // on the stage, so an arc's shades depend on where it lies on the circle.
    QConicalGradient gradient(c, 0);
    gradient.setColorAt(0, s.color);
    gradient.setColorAt(0.5, s.secondaryColor);
    gradient.setColorAt(1, s.color);
    p.strokePath(arc, QPen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap));
    p.restore();
  }
}

const QPixmap& LumenAstrolabeStage::discPixmap(bool dark) {
  const qreal dpr = devicePixelRatioF();
  const QImage& hero = shownHero_;
  const qreal fade = heroFadeProgress();
  // Any new input to this drawing has to join the key, or the old pixmap would be returned for it.
  // Values are rounded to thousandths, so an iris moving from 0.85001 to 0.85002 reuses the
  // pixmap.
  const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                          .arg(dark)
                          .arg(hero.cacheKey())
                          .arg(qRound(iris_->value() * 1000))
                          .arg(qRound(heroScale_->value() * 1000))
                          .arg(dpr)
                          .arg(qRound(fade * 1000));
  if (key == discKey_) return disc_;
  // The side is 292. The shadow has radius 136 around a point 10 below the disc's centre, and
  // raising that centre by 10 puts the shadow in the middle, from 10 to 282. paintDisc() repeats
  // this sum and must change with it.
  const qreal side = 2 * (kDiscRadius + 24) + 20;
  QPixmap pixmap(QSize(static_cast<int>(std::ceil(side * dpr)), static_cast<int>(std::ceil(side * dpr))));
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QPointF c(side / 2, side / 2 - 10);
  const qreal r = kDiscRadius;

  // The disc's shadow: black, blur 24, 10 points down.
  QRadialGradient shadow(c + QPointF(0, 10), r + 24);
  const QColor shade = QColor::fromRgbF(0, 0, 0, dark ? 0.55f : 0.22f);
  shadow.setColorAt(0, shade);
  // The stop lies at about 0.76, a little inside the disc's own edge at 0.82, so the fade to clear
  // falls mostly beyond the disc.
  shadow.setColorAt(r / (r + 24) * 0.92, ColorMix::faded(shade, 0.8));
  shadow.setColorAt(1, Qt::transparent);
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(c + QPointF(0, 10), r + 24, r + 24);

  QPainterPath disc;
  disc.addEllipse(c, r, r);
  p.fillPath(disc, dark ? QColor::fromRgbF(0.08f, 0.08f, 0.10f) : QColor::fromRgbF(0.12f, 0.12f, 0.14f));

  const auto drawHero = [&](const QImage& image) {
    const qreal scale = heroScale_->value();
    // At the hover scale of 1.06 this is about 112.4, so the photo grows to fill the disc's radius
    // of 112.
    const qreal half = 106 * scale;
    const QRectF frame(c - QPointF(half, half), QSizeF(2 * half, 2 * half));
    const QSizeF source = image.size();
    // The larger ratio fills the circle and crops the longer side. At scale 1 the frame is 212
    // square, so a 600 × 400 photo gets 0.53 and its middle 400 × 400 is shown. The callers rule
    // out a null image, whose size of 0 would be the divisor.
    const qreal fit = std::max(frame.width() / source.width(), frame.height() / source.height());
    const QSizeF shown(frame.width() / fit, frame.height() / fit);
    QPainterPath clip;
    clip.addEllipse(c, half, half);
    p.save();
    p.setClipPath(clip);
    p.drawImage(frame, image, QRectF(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown));
    p.restore();
  };
  const auto drawMark = [&] {
    const QFont mark = DS::Font::tracked(DS::Font::system(9, QFont::DemiBold, DS::Font::Design::Monospaced), 2);
    const qreal markH = DS::Font::lineHeight(mark);
    // The symbol, a gap of 6 and the text line are centred as one block, so the text begins 40
    // below its top.
    const qreal top = c.y() - (34 + 6 + markH) / 2;
    SymbolRegistry::paint(p, QRectF(c.x() - 17, top, 34, 34), QStringLiteral("camera.aperture"), QColor::fromRgbF(1, 1, 1, 0.55f));
    p.setFont(mark);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
    p.drawText(QRectF(c.x() - 60, top + 40, 120, markH), Qt::AlignCenter, QStringLiteral("OR VANE"));
  };
  if (hero.isNull()) {
    drawMark();
  } else {
    // What the disc showed before stays under the new photo until it has faded in.
    if (fade < 1) {
      if (!fadingFrom_.isNull()) {
        drawHero(fadingFrom_);
      } else if (fadingFromPlaceholder_) {
        drawMark();
      }
    }
    p.save();
    p.setOpacity(fade);
    drawHero(hero);
    p.restore();
  }

  p.save();
  p.setClipPath(disc);
  // The iris goes on last, over the photo, and the clip keeps it inside the disc.
  MechanicalApertureIris::paint(p, c, iris_->value());
  p.restore();
  // The painter ends before the assignment, so disc_ can share the finished pixels instead of
  // copying a pixmap still being painted.
  p.end();
  disc_ = pixmap;
  discKey_ = key;
  return disc_;
}

void LumenAstrolabeStage::paintDisc(QPainter& p, bool dark, const QColor& tint) {
  const QPointF c = stageCentre();
  const qreal r = kDiscRadius;
  const qreal side = 2 * (kDiscRadius + 24) + 20;
  // The disc's centre is 10 points above the pixmap's middle; this offset brings it onto the stage
  // centre.
  p.drawPixmap(c - QPointF(side / 2, side / 2 - 10), discPixmap(dark));

  // The rim stays out of the cached pixmap because its tint follows the active arc, and each
  // change of arc would force the disc to be redrawn.
  QLinearGradient ring(c - QPointF(r, r), c + QPointF(r, r));
  ring.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.45f));
  ring.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0.45f));
  ring.setColorAt(1, ColorMix::faded(tint, 0.45));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(ring), 2));
  // Half of the 2-point pen lies outside the path, so a radius of r - 1 puts the rim's outer edge
  // on the disc's edge.
  p.drawEllipse(c, r - 1, r - 1);
}

void LumenAstrolabeStage::paintCaption(QPainter& p) {
  const auto a = store_.activeSegment();
  if (!a) return;
  const bool dark = Appearance::shared().isDark();
  const QFont labelFont = DS::Font::system(11.5, QFont::DemiBold);
  const QFont percentFont = DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced);
  const QFontMetricsF lm(labelFont);
  const QFontMetricsF pm(percentFont);
  const QString dot = QStringLiteral("·");
  const QString percent = a->percentText();
  // A long label is capped at 260 points and elided below, so the name alone cannot stretch the
  // capsule without limit.
  const qreal labelW = std::min<qreal>(lm.horizontalAdvance(a->label), 260);
  // The terms follow the steps x takes below: padding, colour dot, gap, label, gap, separator,
  // gap, percentage, padding. Changing a step there means changing it here.
  const qreal width = 12 + 7 + 6 + labelW + 6 + lm.horizontalAdvance(dot) + 6 + pm.horizontalAdvance(percent) + 12;
  const qreal height = std::max(DS::Font::lineHeight(labelFont), DS::Font::lineHeight(percentFont)) + 10;
  const QPointF centre = stageCentre() + QPointF(0, 196);
  const QRectF capsule(centre - QPointF(width / 2, height / 2), QSizeF(width, height));
  QColor tint = a->color;
  tint.setAlphaF(0.14f);
  DSSurface::glassCapsule(DynamicColor::fixed(tint), false).paint(p, capsule);

  qreal x = capsule.left() + 12;
  const qreal mid = capsule.center().y();
  p.setPen(Qt::NoPen);
  p.setBrush(a->color);
  p.drawEllipse(QPointF(x + 3.5, mid), 3.5, 3.5);
  x += 7 + 6;
  p.setFont(labelFont);
  p.setPen(DS::System::label.resolve(dark));
  p.drawText(QRectF(x, capsule.top(), labelW, height), Qt::AlignLeft | Qt::AlignVCenter,
             lm.elidedText(a->label, Qt::ElideRight, labelW));
  x += labelW + 6;
  p.setPen(DS::System::secondaryLabel.resolve(dark));
  p.drawText(QRectF(x, capsule.top(), lm.horizontalAdvance(dot), height), Qt::AlignCenter, dot);
  x += lm.horizontalAdvance(dot) + 6;
  p.setFont(percentFont);
  p.setPen(a->color);
  p.drawText(QRectF(x, capsule.top(), pm.horizontalAdvance(percent) + 1, height), Qt::AlignLeft | Qt::AlignVCenter, percent);
}
