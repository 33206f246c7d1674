/*
 * Paints drifting colour blobs, and on request two swaying ribbons under a tint, into a small
 * buffer that is stretched over the widget. Two sources drive a frame: the motion clock gives the
 * seconds from which places, sizes and angles are computed, and the blend animation gives the
 * progress between the colour sets from_ and to_. updateColors sets a new target, and paintEvent
 * mixes the sets and draws the scene. No position is stored between frames, so the motion follows
 * from time and widget size alone.
 */
#include "DSPhotoFluidBackdropView.h"

#include "design/ColorMix.h"
#include "design/DSMotionClock.h"
#include "design/DSSilkRibbonTexture.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// The longer side of the buffer the scene is drawn into before it is scaled up: the blobs
// and ribbons are soft, so a small buffer looks the same at a fraction of the cost.
constexpr qreal kBufferSide = 320;

// How one blob moves: it swings by `drift` to both sides of `at`, taking `seconds` for one way,
// while its scale breathes between 0.9 and scaleTo. The drift is in widget coordinates, not a
// fraction, so it does not grow with the widget.
struct BlobMotion {
  QPointF at;  // fraction of the width and height
  qreal side;  // fraction of the longer side
  QPointF drift;
  qreal seconds;
  qreal scaleTo;
};
constexpr BlobMotion kBlobs[4] = {
    {{0.28, 0.72}, 0.95, {90, -70}, 11.5, 1.14},
    {{0.76, 0.34}, 0.92, {-85, 75}, 13.2, 1.16},
    {{0.52, 0.52}, 1.05, {65, 55}, 15.0, 1.12},
    {{0.18, 0.24}, 0.80, {-70, -60}, 12.4, 1.15},
};

// Here `at`, `drift` and `seconds` work as for a blob. The texture is drawn as a square on the
// longer side of its bounds, so a heightFactor above 1 enlarges the whole ribbon.
struct SilkMotion {
  QPointF at;
  qreal heightFactor;
  QPointF drift;
  qreal seconds;
  qreal swayFrom, swayTo;  // radians
};
constexpr SilkMotion kSilk[2] = {
    {{0.52, 0.48}, 1.0, {78, -54}, 18, -0.11, 0.09},
    {{0.46, 0.54}, 1.08, {-72, 60}, 23, 0.14, -0.08},
};

qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

DSPhotoFluidBackdropView::DSPhotoFluidBackdropView(bool showSilkRibbons, QWidget* parent)
    : QWidget(parent), showSilkRibbons_(showSilkRibbons), motion_(new DSMotionClock(this)) {
  motion_->setEnabled(false);
  if (showSilkRibbons) {
    // Made once, on the first backdrop with ribbons; they take seconds, which a backdrop
    // without ribbons need not spend.
    DSSilkRibbonTexture::ribbonA();
    DSSilkRibbonTexture::ribbonB();
  }
  blend_.setStartValue(0.0);
  blend_.setEndValue(1.0);
  blend_.setDuration(750);
  connect(&blend_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // The animation itself runs linearly; the easing is applied here, once.
    blendProgress_ = DSMotionClock::easeInOut(v.toReal());
    update();
  });
}

void DSPhotoFluidBackdropView::updateColors(const QColor& base, const QColor& c1, const QColor& c2, const QColor& c3,
                                            bool isLight, bool showSilk) {
  const QString signature = flag(isLight) + u'-' + flag(showSilk) + u'-' + c1.name(QColor::HexArgb) + u'-' +
                            c2.name(QColor::HexArgb) + u'-' + c3.name(QColor::HexArgb);
  if (signature == lastSignature_) return;
  // A built signature holds at least its separators, so an empty one means that no colours have
  // been set yet.
  const bool first = lastSignature_.isEmpty();
  lastSignature_ = signature;
  showSilkRibbons_ = showSilk;

  // Starts from the mixture on screen now, so a change in the middle of a blend goes on without a
  // jump. This has to come before to_ and blendProgress_ are overwritten.
  from_ = first ? Colors{} : blend(from_, to_, blendProgress_);
  Colors next = to_;  // silk opacities and tint stay as they were while silk is off
  next.base = base;
  next.blobs = {c1, c2, c3, c1};
  next.blobAlphaInner = isLight ? 0.68 : 0.78;
  next.blobAlphaMid = isLight ? 0.30 : 0.36;
  if (showSilk) {
    next.silkOpacityA = isLight ? 0.36 : 0.32;
    next.silkOpacityB = isLight ? 0.26 : 0.24;
    next.tint = {ColorMix::withAlpha(QColor::fromRgbF(0.945f, 0.545f, 0.245f), isLight ? 0.14 : 0.22), ColorMix::withAlpha(c1, isLight ? 0.10 : 0.16),
                 ColorMix::withAlpha(QColor::fromRgbF(0.14f, 0.2f, 0.42f), isLight ? 0.08 : 0.2)};
  }
  to_ = next;
  // The first colours have nothing to blend from and appear at once.
  if (first) {
    from_ = to_;
    blendProgress_ = 1;
  } else {
    blendProgress_ = 0;
    // start() does nothing on an animation that is already running, so it is stopped first.
    blend_.stop();
    blend_.start();
  }
  update();
}

void DSPhotoFluidBackdropView::resizeEvent(QResizeEvent* event) {
  // The drift starts with the first usable size.
  motion_->setEnabled(width() > 1 && height() > 1);
  QWidget::resizeEvent(event);
}

DSPhotoFluidBackdropView::Colors DSPhotoFluidBackdropView::blend(const Colors& a, const Colors& b, qreal t) {
  // A finished blend hands back the target as it is, which spares the mixing in later frames.
  if (t >= 1) return b;
  Colors c;
  c.base = ColorMix::mix(a.base, b.base, t);
  for (size_t i = 0; i < 4; ++i) c.blobs[i] = ColorMix::mix(a.blobs[i], b.blobs[i], t);
  c.blobAlphaInner = lerp(a.blobAlphaInner, b.blobAlphaInner, t);
  c.blobAlphaMid = lerp(a.blobAlphaMid, b.blobAlphaMid, t);
  for (size_t i = 0; i < 3; ++i) c.tint[i] = ColorMix::mix(a.tint[i], b.tint[i], t);
  c.silkOpacityA = lerp(a.silkOpacityA, b.silkOpacityA, t);
  c.silkOpacityB = lerp(a.silkOpacityB, b.silkOpacityB, t);
  return c;
}

void DSPhotoFluidBackdropView::paintScene(QPainter& p, QSizeF size, const Colors& c, qreal t) const {
  const qreal w = size.width();
  const qreal h = size.height();
  const qreal m = std::max(w, h);
  p.fillRect(QRectF(QPointF(0, 0), size), c.base);
  p.setPen(Qt::NoPen);
  for (size_t i = 0; i < 4; ++i) {
    const BlobMotion& b = kBlobs[i];
    // Maps 0..1 to -1..1, so the blob swings to both sides of its anchor. At t = 0 the first blob
    // is 90 to the left of its anchor and 70 below it.
    const qreal drift = DSMotionClock::pingPong(t, b.seconds) * 2 - 1;
    // Breathing has a shorter leg than drifting, 8.97 s against 11.5 s for the first blob, so the
    // two do not move in step.
    const qreal scale = lerp(0.9, b.scaleTo, DSMotionClock::pingPong(t, 0.78 * b.seconds));
    const QPointF centre(b.at.x() * w + drift * b.drift.x(), b.at.y() * h + drift * b.drift.y());
    // `side` is a diameter: with a longer side of 1000, the first blob at scale 1 has a radius of
    // 475.
    const qreal radius = b.side * m / 2 * scale;
    QRadialGradient g(centre, radius);
    g.setColorAt(0, ColorMix::withAlpha(c.blobs[i], c.blobAlphaInner));
    g.setColorAt(0.48, ColorMix::withAlpha(c.blobs[i], c.blobAlphaMid));
    // The colour reaches alpha 0 exactly where the ellipse ends, so no rim shows.
    g.setColorAt(1, ColorMix::withAlpha(c.blobs[i], 0));
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
  }
  if (!showSilkRibbons_) return;
  // When updateColors turned the silk on and the constructor did not, this may be the first
  // request for the textures.
  const QImage* ribbons[2] = {&DSSilkRibbonTexture::ribbonA(), &DSSilkRibbonTexture::ribbonB()};
  const qreal opacity[2] = {c.silkOpacityA, c.silkOpacityB};
  for (int i = 0; i < 2; ++i) {
    const SilkMotion& s = kSilk[i];
    const qreal drift = DSMotionClock::pingPong(t, s.seconds) * 2 - 1;
    const qreal sway = lerp(s.swayFrom, s.swayTo, DSMotionClock::pingPong(t, 1.15 * s.seconds));
    const qreal scale = lerp(0.96, 1.09, DSMotionClock::pingPong(t, 0.85 * s.seconds));
    const QSizeF bounds(1.55 * m, 1.55 * m * s.heightFactor);
    // Saved for each ribbon, so its opacity and transform reach neither the next ribbon nor the
    // tint.
    p.save();
    p.setOpacity(opacity[i]);
    // The image is drawn centred on the origin, so it is scaled and turned about its own middle
    // and then moved into place. Rotating before the move would swing it around the widget's
    // corner.
    p.translate(s.at.x() * w + drift * s.drift.x(), s.at.y() * h + drift * s.drift.y());
    p.rotate(sway * 180 / M_PI);
    p.scale(scale, scale);
    // Aspect fill of the square texture into the layer's bounds; what the fill would crop
    // lies in the texture's transparent margin, so no clip is needed.
    const qreal fill = std::max(bounds.width(), bounds.height());
    p.drawImage(QRectF(-fill / 2, -fill / 2, fill, fill), *ribbons[i]);
    p.restore();
  }
  // The tint goes on last, over blobs and ribbons alike; the early return above leaves it out when
  // silk is off.
  QLinearGradient tint(QPointF(0.1 * w, 0), QPointF(0.9 * w, h));
  tint.setColorAt(0, c.tint[0]);
  tint.setColorAt(0.5, c.tint[1]);
  tint.setColorAt(1, c.tint[2]);
  p.fillRect(QRectF(QPointF(0, 0), size), tint);
}

void DSPhotoFluidBackdropView::paintEvent(QPaintEvent*) {
  QPainter out(this);
  const Colors colors = blend(from_, to_, blendProgress_);
  if (width() <= 1 || height() <= 1) {
    out.fillRect(rect(), colors.base);
    return;
  }
  // The factor only shrinks: a 640 x 480 widget gives 0.5 and a 320 x 240 buffer, while one with
  // no side above 320 is drawn at its own size.
  const qreal factor = std::min(1.0, kBufferSide / std::max(width(), height()));
  const QSize bufferSize(std::max(1, int(std::ceil(width() * factor))), std::max(1, int(std::ceil(height() * factor))));
  if (frame_.size() != bufferSize) frame_ = QImage(bufferSize, QImage::Format_RGB32);  // opaque: the base colour fills it
  {
    // This painter has to finish before frame_ is drawn to the widget, hence the inner block.
    QPainter p(&frame_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Lets paintScene work in widget coordinates, whatever the size of the buffer.
    p.scale(factor, factor);
    paintScene(p, QSizeF(size()), colors, motion_->seconds());
  }
  out.setRenderHint(QPainter::SmoothPixmapTransform);
  out.drawImage(QRectF(rect()), frame_);
}
