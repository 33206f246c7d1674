/*
 * Draws a folder whose photo cards fan out as it opens, and fetches the cards' thumbnails. Open
 * state comes from two flags, the caller's request and the pointer's hover, merged in
 * reconsiderOpen() into the target of a spring; the spring's value t then drives shadow, cards and
 * flap alike. Setters that alter the look end in redraw(), which drops a cached pixmap that
 * paintEvent() rebuilds at rest and bypasses while the spring runs. Loads start once the folder is
 * visible, run as coroutines and are matched to their card by ticket, so a late answer cannot
 * overwrite a newer one.
 */
#include "DSPhotoFolderView.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSFolderShape.h"
#include "design/DSLayoutStyle.h"
#include "design/DSShadowCache.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"

#include "thumbnails/ThumbnailLoader.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Not clamped: a t outside 0 to 1 carries on past a or b, so a spring that swings past its target
// takes the cards and the flap with it.
qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor black(qreal alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

struct LeafPose {
  QSizeF size;  // fractions of W and H
  // Degrees as QPainter::rotate() takes them, clockwise when positive.
  qreal closedAngle, openAngle;
  qreal closedScale, openScale;
  QPointF closedOffset, openOffset;  // fractions of W and H
};
// Back to front: left, right, front; the paths are photoPaths[1], [2] and [0].
constexpr LeafPose kPoses[3] = {
    {{0.522, 0.6624}, -4, -14, 1, 1, {-0.08, -0.07}, {-0.19, -0.25}},
    {{0.522, 0.6624}, 5, 13, 1, 1, {0.09, -0.06}, {0.19, -0.23}},
    {{0.58, 0.72}, 0, -1.5, 1, 1.05, {0, -0.11}, {0, -0.3}},
};
// Maps a place in the drawing order to an index in leaves_. startLoads() works out the inverse by
// hand, so a change here must be made there too.
constexpr int kPathOfPose[3] = {1, 2, 0};

// Turns a flap about its bottom edge by `degrees` around the horizontal axis, seen with a
// weak perspective (negative angles lean it back).
QTransform flapTilt(const QRectF& flap, qreal degrees) {
  const qreal a = qDegreesToRadians(degrees);
  // The viewing distance grows with the flap, so the perspective looks alike at any size. A 176 by
  // 79.2 flap gives about 391; at -26 degrees its top edge is divided by 1 + 0.438 * 79.2 / 391,
  // about 1.089, and narrows from 176 to about 162.
  const qreal distance = std::max(flap.width(), flap.height()) / 0.45;
  const QPointF anchor(flap.center().x(), flap.bottom());
  // Points above the anchor (negative y) recede for negative angles.
  const QTransform tilt(1, 0, 0, 0, std::cos(a), std::sin(a) / distance, 0, 0, 1);
  // Qt applies the leftmost factor first: the bottom edge moves to y = 0, where the tilt leaves it
  // in place, and then back.
  return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * tilt * QTransform::fromTranslate(anchor.x(), anchor.y());
}

}  // namespace

// No load starts here, because setPhotoPaths() finds the widget still hidden.
DSPhotoFolderView::DSPhotoFolderView(const QStringList& photoPaths, QSizeF size, QWidget* parent)
    : QFrame(parent), size_(size), open_(new DSSpringValue(DSAnimation::spring(0.32, 0.74), [this] { update(); }, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFrameStyle(QFrame::NoFrame);
  // Without tracking, moves arrive only while a button is held, and hover could not follow the
  // pointer between the folder and the room around it.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateRoom();
  setPhotoPaths(photoPaths);
}

// Only stores the source. A card whose load was already started is not fetched again, since
// startLoads() compares paths, not loaders or addresses. The flag tells a deliberate null loader
// from no source set.
void DSPhotoFolderView::setThumbnailSource(ThumbnailLoader* loader, QUrl baseUrl) {
  hasOwnSource_ = true;
  loader_ = loader;
  baseUrl_ = std::move(baseUrl);
}

// Picks one of two sizes by the card's width. In a folder 160 wide the front card is 92.8 wide and
// asks for 480, while the side cards, at about 83.5, ask for 240.
QUrl DSPhotoFolderView::thumbnailUrl(const QString& path, qreal leafWidth, const QUrl& baseUrl) {
  if (path.isEmpty()) return {};
  return ServiceHttp::endpoint(baseUrl, QStringLiteral("api/thumbnail"),
                               {{QStringLiteral("path"), path}, {QStringLiteral("size"), leafWidth > 90 ? QStringLiteral("480") : QStringLiteral("240")}});
}

void DSPhotoFolderView::setPhotoPaths(const QStringList& paths) {
  // value() gives an empty path past the end of the list, so a short list leaves the remaining
  // cards on their placeholder; paths after the third are ignored.
  for (int i = 0; i < 3; ++i) leaves_[size_t(i)].path = paths.value(i);
  if (isVisible()) startLoads();
  redraw();
}

void DSPhotoFolderView::setOpen(bool open) {
  isOpen_ = open;
  reconsiderOpen();
}

void DSPhotoFolderView::setBadgeText(const std::optional<QString>& text) {
  badgeText_ = text;
  redraw();
}

void DSPhotoFolderView::setSubBadgeText(const std::optional<QString>& text) {
  subBadgeText_ = text;
  redraw();
}

void DSPhotoFolderView::setFolderPalette(DSFolderPalette palette) {
  palette_ = palette;
  redraw();
}

void DSPhotoFolderView::setAccent(const std::optional<DynamicColor>& accent) {
  accent_ = accent;
  redraw();
}

void DSPhotoFolderView::setInteractiveHover(bool interactive) {
  interactiveHover_ = interactive;
  // With hover switched off setHover() returns early, so a later leave event could not clear this
  // flag and the folder would stay open.
  if (!interactive) localHover_ = false;
  reconsiderOpen();
}

bool DSPhotoFolderView::isOpenNow() const { return isOpen_ || localHover_; }
qreal DSPhotoFolderView::openProgress() const { return open_->value(); }

// A text that is set but empty still counts here; paintFlap() then leaves out the empty part.
bool DSPhotoFolderView::showsBadgeRow() const { return !isSmall() && (badgeText_ || subBadgeText_); }

// Below 80 wide both states share one shadow, and opening changes only its opacity. updateRoom()
// reserves space by the open values alone, so they must stay the larger ones.
QPointF DSPhotoFolderView::shadowRadiusAndOffset(bool open) const {
  if (isSmall()) return {3.5, 1.5};
  return open ? QPointF(16, 8) : QPointF(9, 4);
}

// The flags stay separate so that a leaving pointer cannot close a folder opened with setOpen().
void DSPhotoFolderView::reconsiderOpen() { open_->setTarget(isOpenNow() ? 1 : 0); }

void DSPhotoFolderView::setHover(bool hover) {
  if (!interactiveHover_ || hover == localHover_) return;
  localHover_ = hover;
  reconsiderOpen();
}

// The pointer counts over the folder itself, not over the room kept around it.
void DSPhotoFolderView::enterEvent(QEnterEvent* event) {
  setHover(folderRect().contains(event->position()));
  QFrame::enterEvent(event);
}

void DSPhotoFolderView::mouseMoveEvent(QMouseEvent* event) {
  setHover(folderRect().contains(event->position()));
  QFrame::mouseMoveEvent(event);
}

void DSPhotoFolderView::leaveEvent(QEvent* event) {
  setHover(false);
  QFrame::leaveEvent(event);
}

void DSPhotoFolderView::showEvent(QShowEvent* event) {
  // Showing the folder again starts nothing for paths already requested, including those whose
  // load failed.
  startLoads();
  QFrame::showEvent(event);
}

void DSPhotoFolderView::updateRoom() {
  // Room for the cards rising out of the folder and for the open shadow.
  const int e = int(DSShadowCache::extent(shadowRadiusAndOffset(true).x()));
  const int dy = int(shadowRadiusAndOffset(true).y());
  // The shadow is shifted down by dy and needs less room above than below, but the cards may need
  // more. The open front card reaches 0.36 H + 0.378 H above the folder's middle, 0.238 H past its
  // top edge, and its slight turn adds a little; at a height of 120 this line claims 32 + 2 = 34.
  const int top = std::max(e - dy, int(std::ceil(0.26 * size_.height())) + 2);
  DSLayoutStyle::giveRoom(this, QMargins(e, top, e, e + dy));
}

QSize DSPhotoFolderView::sizeHint() const {
  const QMargins room = DSLayoutStyle::room(this);
  return QSize(int(std::ceil(size_.width())), int(std::ceil(size_.height()))).grownBy(room);
}

QRectF DSPhotoFolderView::folderRect() const {
  const QMargins room = DSLayoutStyle::room(this);
  return {QPointF(room.left(), room.top()), size_};
}

void DSPhotoFolderView::startLoads() {
  ThumbnailLoader* loader = hasOwnSource_ ? loader_ : &ThumbnailLoader::shared();
  const QUrl baseUrl = hasOwnSource_ ? baseUrl_ : ServiceHttp::defaultBaseUrl();
  for (int i = 0; i < 3; ++i) {
    Leaf& leaf = leaves_[size_t(i)];
    // Ticket 0 means the card was never handled; without that test an empty first path would look
    // already requested.
    if (leaf.path == leaf.requested && leaf.ticket != 0) continue;
    leaf.requested = leaf.path;
    leaf.image = QImage();
    // Raised before the early exit below, so that clearing a path also invalidates a load still
    // under way for the old one.
    const quint64 ticket = ++leaf.ticket;
    // The inverse of kPathOfPose: path 0 is the front card, pose 2, and paths 1 and 2 are poses 0
    // and 1.
    const int pose = i == 0 ? 2 : i - 1;
    const QUrl url = thumbnailUrl(leaf.path, kPoses[pose].size.width() * size_.width(), baseUrl);
    if (url.isEmpty() || !loader) continue;
    load(loader, i, url, ticket);
  }
}

// Takes its arguments by value, as the coroutine goes on after startLoads() has returned and its
// locals are gone.
QCoro::Task<> DSPhotoFolderView::load(ThumbnailLoader* loader, int index, QUrl url, quint64 ticket) {
  QPointer<DSPhotoFolderView> self(this);
  const QImage image = co_await loader->image(std::move(url));
  // The folder may have been destroyed during the wait, so self must be tested before any member
  // is touched. If path A was asked for with ticket 1 and B then with ticket 2, A's late image
  // carries 1 and is dropped.
  if (!self || leaves_[size_t(index)].ticket != ticket) co_return;
  leaves_[size_t(index)].image = image;  // a failed load leaves the placeholder
  redraw();
}

// Draws around the origin, because paintFolder() has already moved, turned and scaled the painter
// to the card's centre.
void DSPhotoFolderView::paintLeaf(QPainter& p, const Leaf& leaf, QSizeF size, const QColor& tint) const {
  const qreal w = size.width();
  const qreal h = size.height();
  const QRectF card(-w / 2, -h / 2, w, h);
  const qreal c = std::max(0.08 * w, 5.0);
  DSShadowCache::paint(p, card, c, leafShadowRadius(w), QPointF(0, 2), black(0.14));
  p.setPen(Qt::NoPen);
  p.setBrush(white(0.96));
  p.drawRoundedRect(card, c, c);
  if (!leaf.image.isNull()) {
    // The photo sits 2.5 inside the card on each side; the minimum of 1 keeps the frame from
    // vanishing on tiny cards.
    const QRectF frame(-std::max(w - 5, 1.0) / 2, -std::max(h - 5, 1.0) / 2, std::max(w - 5, 1.0), std::max(h - 5, 1.0));
    const qreal ic = std::max(0.06 * w, 3.5);
    QPainterPath clip;
    clip.addRoundedRect(frame, ic, ic);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    // Aspect fill: the image's centre part that has the frame's proportions.
    const QSizeF src = leaf.image.size();
    // The larger ratio makes the image cover the frame in both directions. For a 480 by 360 image
    // in a 97.08 by 81.4 frame it is 81.4 / 360, about 0.226, so the middle 429 by 360 is shown
    // and about 25 is cut from either side.
    const qreal scale = std::max(frame.width() / src.width(), frame.height() / src.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    const QRectF source(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(frame, leaf.image, source);
    p.restore();
  } else {
    // Placeholder bars, drawn while loading, after a failed load or with no path. The minimums
    // keep them visible on small cards.
    const qreal pad = std::max(0.1 * w, 4.0);
    const qreal gap = std::max(0.07 * h, 2.5);
    qreal y = card.top() + pad;
    const qreal bar1 = std::max(0.08 * h, 2.5);
    const qreal bar2 = std::max(0.06 * h, 2.0);
    p.setBrush(ColorMix::withAlpha(tint, 0.32));
    p.drawRoundedRect(QRectF(card.left() + pad, y, 0.45 * w, bar1), 2, 2);
    y += bar1 + gap;
    p.setBrush(black(0.11));
    p.drawRoundedRect(QRectF(card.left() + pad, y, 0.68 * w, bar2), 1.5, 1.5);
    y += bar2 + gap;
    p.setBrush(black(0.075));
    p.drawRoundedRect(QRectF(card.left() + pad, y, 0.54 * w, bar2), 1.5, 1.5);
  }
  DSSurface::strokeInside(p, card, c, black(0.08), 0.6);
}

void DSPhotoFolderView::paintFlap(QPainter& p, const QRectF& flap, bool dark, qreal t) const {
  p.save();
  // Combined with the current transform, so the badges below tilt with the flap until restore().
  p.setTransform(flapTilt(flap, lerp(0, -26, t)), true);
  const QPainterPath shape = DSFolderShape::frontFlap(flap);
  const QList<QColor> colors = palette_.flapColors(dark);
  QLinearGradient fill(flap.topLeft(), flap.bottomRight());
  fill.setColorAt(0, colors[0]);
  fill.setColorAt(0.5, colors[1]);
  fill.setColorAt(1, colors[2]);
  p.fillPath(shape, fill);
  QLinearGradient sheen(flap.topLeft(), flap.bottomRight());
  sheen.setColorAt(0, white(lerp(0.26, 0.36, t)));
  sheen.setColorAt(0.5, white(0.06));
  sheen.setColorAt(1, Qt::transparent);
  p.fillPath(shape, sheen);
  QLinearGradient rim(flap.topLeft(), flap.bottomLeft());
  rim.setColorAt(0, white(dark ? 0.42 : 0.72));
  rim.setColorAt(1, white(0.12));
  p.strokePath(shape, QPen(QBrush(rim), flapRimWidth()));

  if (showsBadgeRow()) {
    const bool darkLabel = palette_.usesDarkLabel(dark);
    const QRectF row(flap.left() + 11, flap.bottom() - 9 - 19, flap.width() - 22, 19);
    qreal left = row.left();
    if (badgeText_ && !badgeText_->isEmpty()) {
      const QFont font = DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Rounded);
      // The capsule grows with its text, 7 on either side; the second text gets what is left of
      // the row, less a gap of 10, and is elided to fit.
      const qreal textW = QFontMetricsF(font).horizontalAdvance(*badgeText_);
      const QRectF capsule(left, row.top(), textW + 14, 19);
      p.setPen(Qt::NoPen);
      p.setBrush(darkLabel ? black(0.09) : white(0.18));
      p.drawRoundedRect(capsule, 9.5, 9.5);
      p.setFont(font);
      p.setPen(darkLabel ? black(0.82) : white(0.95));
      p.drawText(capsule, Qt::AlignCenter, *badgeText_);
      left = capsule.right();
    }
    if (subBadgeText_ && !subBadgeText_->isEmpty()) {
      const QFont font = DS::Font::system(8.5, QFont::Medium, DS::Font::Design::Monospaced);
      const QRectF area(left + 4 + 6, row.top(), row.right() - left - 10, row.height());
      p.setFont(font);
      p.setPen(darkLabel ? black(0.6) : white(0.82));
      const QString text = QFontMetricsF(font).elidedText(*subBadgeText_, Qt::ElideRight, area.width());
      p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }
  p.restore();
}

void DSPhotoFolderView::redraw() {
  cache_ = QPixmap();
  update();
}

void DSPhotoFolderView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool dark = Appearance::shared().isDark();
  const qreal t = open_->value();
  // Frames in motion are drawn directly, as a pixmap kept for one value of t would be stale at the
  // next.
  if (open_->isAnimating()) {
    paintFolder(p, dark, t);
    return;
  }
  // At rest the drawing is kept: folders often lie over an animated backdrop, which repaints
  // them with every frame, and the tilted flap and turned cards are costly to draw.
  const qreal dpr = devicePixelRatioF();
  // Only theme, progress, pixel ratio and size are compared. A change to anything else that is
  // drawn, such as palette, texts or images, must go through redraw() or the old drawing stays.
  if (cache_.isNull() || cacheDark_ != dark || cacheProgress_ != t || cache_.devicePixelRatio() != dpr ||
      cache_.size() != size() * dpr) {
    cache_ = QPixmap(size() * dpr);
    cache_.setDevicePixelRatio(dpr);
    cache_.fill(Qt::transparent);
    // This painter ends with the block, before the pixmap is drawn to the widget.
    QPainter cp(&cache_);
    paintFolder(cp, dark, t);
    cacheDark_ = dark;
    cacheProgress_ = t;
  }
  p.drawPixmap(0, 0, cache_);
}

void DSPhotoFolderView::paintFolder(QPainter& p, bool dark, qreal t) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF f = folderRect();
  const qreal W = f.width();
  const qreal H = f.height();
  const QRectF back(f.left(), f.bottom() - 0.88 * H, W, 0.88 * H);

  // The shadow, cross-faded between its closed and open forms (each blurred once).
  const QColor shadowColor = dark ? QColor(Qt::black) : palette_.accentColor().resolve(dark);
  const qreal corner = 0.12 * std::min(W, 0.88 * H);
  for (const bool open : {false, true}) {
    // The weights add up to 1, and the clamp keeps them valid if t leaves its range. In light mode
    // at t = 0.25 the closed shadow gets 0.12 * 0.75 = 0.09 and the open one 0.22 * 0.25 = 0.055.
    const qreal weight = open ? std::clamp(t, 0.0, 1.0) : 1 - std::clamp(t, 0.0, 1.0);
    if (weight <= 0.001) continue;
    const qreal opacity = open ? (dark ? 0.3 : 0.22) : (dark ? 0.16 : 0.12);
    const QPointF shadow = shadowRadiusAndOffset(open);
    DSShadowCache::paint(p, back, corner, shadow.x(), QPointF(0, shadow.y()), ColorMix::withAlpha(shadowColor, opacity * weight));
  }

  // The back.
  const QPainterPath backShape = DSFolderShape::back(back);
  const QList<QColor> backColors = palette_.backColors(dark);
  QLinearGradient backFill(back.topLeft(), back.bottomLeft());
  backFill.setColorAt(0, backColors[0]);
  backFill.setColorAt(1, backColors[1]);
  p.fillPath(backShape, backFill);
  p.strokePath(backShape, QPen(white(dark ? 0.16 : 0.42), 0.7));

  // The cards, back to front.
  const QColor tint = (accent_ ? *accent_ : palette_.accentColor()).resolve(dark);
  const QPointF centre(f.center().x(), f.center().y() - 0.06 * H);
  for (int i = 0; i < 3; ++i) {
    const LeafPose& pose = kPoses[i];
    p.save();
    // Move, then turn, then scale, so that the card turns and grows about its own centre. For the
    // front card at t = 0.5 and H = 120, the y offset is -0.205 * 120 = -24.6 from a centre 52.8
    // below the folder's top.
    p.translate(centre.x() + W * lerp(pose.closedOffset.x(), pose.openOffset.x(), t),
                centre.y() + H * lerp(pose.closedOffset.y(), pose.openOffset.y(), t));
    p.rotate(lerp(pose.closedAngle, pose.openAngle, t));
    const qreal s = lerp(pose.closedScale, pose.openScale, t);
    p.scale(s, s);
    paintLeaf(p, leaves_[size_t(kPathOfPose[i])], QSizeF(pose.size.width() * W, pose.size.height() * H), tint);
    p.restore();
  }

  // The front flap.
  paintFlap(p, QRectF(f.left(), f.bottom() - 0.66 * H, W, 0.66 * H), dark, t);
}
