/*
 * Fills, animates and paints one card of the gallery grid. configure() takes the stack's texts and
 * finds the thumbnail in the shared cache, in the loader's cache or by an asynchronous load; a
 * ticket number tells a finished load whether the card still wants it. Selection and hover write
 * Motion values that the accessors evaluate against the clock, so painting and hit tests read the
 * same moving state. Each change is reported to the grid, which calls paint(). Resting parts come
 * from a pixmap cache shared by all cards.
 */
#include "GalleryCollectionItem.h"

#include "GalleryCollectionView.h"
#include "GalleryScrollActivity.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include "thumbnails/ThumbnailLoader.h"
#include "thumbnails/ThumbnailMemoryCache.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <cmath>

namespace {
constexpr qreal kEdge = 7;
constexpr QSizeF kBadgeSize(62, 18);
constexpr QSizeF kTabSize(52, 18);
constexpr qreal kPlaceholderSide = 28;

// The card spring: damping 24, stiffness 340, mass 0.8, as response and damping fraction.
const qreal kSpringResponse = 2 * M_PI / std::sqrt(340 / 0.8);
// About 0.73, and the response above is about 0.30 s. A fraction below 1 lets the spring swing a
// little past its target.
const qreal kSpringDamping = 24 / (2 * std::sqrt(340 * 0.8));

// Motion keeps only a pointer to its curve, so the curve must be a static that outlives every
// card.
const QEasingCurve& selectionCurve() {
  static const QEasingCurve curve = DSAnimation::easeOut(0.18).easing();
  return curve;
}

const QEasingCurve& rawSlideCurve() {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The three points are two control points and the end; the end must be (1, 1) for the curve to
    // finish at full progress.
    c.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1, 1));
    return c;
  }();
  return curve;
}

bool dark() { return Appearance::shared().isDark(); }

using ColorMix::mix;
using ColorMix::withAlpha;

qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

// Rounds to one decimal, so 24.36 gives "24.4 MB"; an unknown size gives an empty string.
QString megabytes(const std::optional<double>& mb) { return mb ? QString::asprintf("%.1f MB", *mb) : QString(); }

// Layers go from back to front: shadow, fill, a hairline inside the edge, then the text, centred
// by its advance width and by a baseline computed for the font.
void paintLabelPill(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke,
                    const QColor& shadow, qreal shadowRadius, qreal shadowDy, const QFont& font, const QColor& textColor,
                    const QString& text) {
  DSShadowCache::paint(p, rect, radius, shadowRadius, QPointF(0, shadowDy), shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(rect, radius, radius);
  DSSurface::strokeInside(p, rect, radius, stroke, 0.5);
  const QFontMetricsF fm(font);
  p.setFont(font);
  p.setPen(textColor);
  p.drawText(QPointF(rect.center().x() - fm.horizontalAdvance(text) / 2, DS::Font::baselineCentredOn(font, rect.center().y())),
             text);
}

// The parts every card shares (its plain frame, border, badges and pills) drawn once per size,
// look and screen density, so scrolling repaints mostly copy pixels.
QCache<QString, QPixmap>& partCache() {
  // The limit is in KiB, so the costs passed to insert() must be in KiB too; beyond it the least
  // recently used parts are dropped.
  static QCache<QString, QPixmap> cache(24 * 1024);  // KiB
  return cache;
}

// A part of `size` (plus `margin` around it for shadows) drawn by `draw` with its origin at
// the part's top-left corner; drawn at `where`.
void drawPart(QPainter& p, const QString& key, const QRectF& where, qreal margin,
              const std::function<void(QPainter&, const QRectF&)>& draw) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // Size and density are added here. Whatever else changes the drawing, such as a colour or a
  // text, must already be in `key`, or a card would get another look's pixels.
  const QString fullKey = key + QStringLiteral("|%1x%2@%3").arg(where.width()).arg(where.height()).arg(dpr);
  QPixmap pixmap;
  if (const QPixmap* hit = partCache().object(fullKey)) {
    // The cache owns the hit and may delete it on a later insert, so a cheap shared copy is kept
    // instead of the pointer.
    pixmap = *hit;
  } else {
    const QSizeF logical = where.size() + QSizeF(2 * margin, 2 * margin);
    pixmap = QPixmap((logical * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, QRectF(QPointF(margin, margin), where.size()));
    // The painter must let go of the pixmap before it is copied into the cache.
    painter.end();
    // Four bytes a pixel, in KiB, plus one so that a tiny part still costs something: 400 × 300
    // pixels cost 468 + 1. The cache owns the copy, while the local pixmap stays valid for the
    // drawing below even if the insert evicts it.
    partCache().insert(fullKey, new QPixmap(pixmap), int(pixmap.width() * pixmap.height() * 4 / 1024) + 1);
  }
  p.drawPixmap(where.topLeft() - QPointF(margin, margin), pixmap);
}

// The alpha is part of the number, so colours that differ only in opacity get separate cache
// entries, as do the light and dark variants of a colour.
QString colourKey(const QColor& c) { return QString::number(c.rgba64(), 16); }

QFont badgeFont() { return DS::Font::system(8, QFont::Bold); }
QFont mediaFont() { return DS::Font::system(9.5, QFont::DemiBold, DS::Font::Design::Monospaced); }
}  // namespace

// A motion that is over, or was never started, answers `to` exactly. That is why setting only `to`
// on an empty Motion makes a constant. Spring progress may pass 1, and lerp then carries the value
// past `to`.
qreal GalleryCollectionItem::Motion::at(Clock::TimePoint now) const {
  if (!running(now)) return to;
  const qreal t = std::chrono::duration<qreal>(now - start).count();
  const qreal progress = curve ? curve->valueForProgress(std::clamp(t / seconds, 0.0, 1.0))
                               : DSAnimation::springPosition(kSpringResponse, kSpringDamping, t);
  return lerp(from, to, progress);
}

bool GalleryCollectionItem::Motion::running(Clock::TimePoint now) const {
  // Zero seconds counts as finished, which is how a change without animation is expressed.
  return seconds > 0 && std::chrono::duration<qreal>(now - start).count() < seconds;
}

GalleryCollectionItem::BorderLook GalleryCollectionItem::borderLook(bool selected, bool isDark) {
  if (selected) return {2.2, DS::Color::accent.resolve(isDark)};
  return {0.5, withAlpha(DS::System::label.resolve(isDark), 0.075)};
}

GalleryCollectionItem::ShadowLook GalleryCollectionItem::shadowLook(bool selected, bool hovered, bool isDark) {
  // The last number is the paint order: a selected card lies above a hovered one, and that above
  // the plain ones.
  if (selected) return {DS::Color::accent.resolve(isDark), 0.34, 14, QPointF(0, 0), 2};
  if (hovered) return {Qt::black, 0.14, 14, QPointF(0, 4), 1};
  return {Qt::black, 0, 0, QPointF(0, 4), 0};
}

ThumbnailMemoryCache& GalleryCollectionItem::memoryThumbnails() {
  static ThumbnailMemoryCache cache(kSharedCacheCount, kSharedCacheCost);
  return cache;
}

GalleryCollectionItem::GalleryCollectionItem(GalleryCollectionView& host, ThumbnailLoader& loader, Clock& clock)
    : host_(host), loader_(loader), clock_(clock) {
  // Needed before the first paint: an empty scale motion answers 0 and the looks have no colours
  // yet. It already calls the grid, so the host must accept a card that is still being
  // constructed.
  updateSelectionBorder(false);
}

void GalleryCollectionItem::configure(const GalleryStack& stack, const QUrl& thumbnailURL,
                                      std::function<void()> onOpenRaw) {
  // Loads begun for the previous stack hold the old number and give up when they return.
  ++loadTicket_;
  waitingURL_.reset();
  currentStackID_ = stack.stackId;
  onOpenRaw_ = std::move(onOpenRaw);
  hasRaw_ = stack.hasRaw;
  mediaBadgeText_ = stack.mediaBadgeText();
  badgeAlphaMotion_ = {};
  badgeAlphaMotion_.to = 1;
  tabAlphaMotion_ = {};
  tabAlphaMotion_.to = 1;

  const QString name = stack.fileName();
  const QString place = stack.source.value_or(QString()) + QStringLiteral(" · ") + stack.category.value_or(QString());
  if (!stack.rawInfo) {
    badgeToolTip_ = QStringLiteral("包含 JPG 与 RAW");
    tabToolTip_ = QStringLiteral("包含 RAW / 原片");
    // The file name must stay the first line, because accessibleName() reads the card's name from
    // there.
    cardToolTip_ = name + u'\n' + place;
  } else {
    // Reads like "A.ARW 24.4 MB"; without a file name the general word for the original stands in.
    const QString raw = stack.rawInfo->fileName.value_or(QStringLiteral("原片")) + u' ' + megabytes(stack.rawInfo->fileSizeMb);
    badgeToolTip_ = QStringLiteral("JPG + RAW：") + raw + QStringLiteral("\n点击查看 RAW 原片");
    tabToolTip_ = raw + QStringLiteral("\n点击查看 RAW 原片");
    cardToolTip_ = name + u'\n' + place + (stack.hasRaw ? QStringLiteral("\nRAW：") + raw : QString());
  }
  updateSelectionBorder(false);

  if (thumbnailURL.isEmpty()) {
    thumbnailKey_.clear();
    setImage({});
    return;
  }
  const QString key = ThumbnailLoader::keyFor(thumbnailURL);
  thumbnailKey_ = key;
  // The shared cache is asked first, then the loader's own. A find from either goes into the
  // shared cache, ready for the next card with this address.
  std::optional<QImage> cached = memoryThumbnails().find(key);
  if (!cached) {
    const QImage fromLoader = loader_.cachedImage(thumbnailURL);
    if (!fromLoader.isNull()) cached = fromLoader;
  }
  if (cached) {
    memoryThumbnails().insert(key, *cached);
    setImage(*cached);
    return;
  }
  // Clears the former stack's picture, which would otherwise show under the new texts until the
  // load ends.
  setImage({});
  if (GalleryScrollActivity::isScrolling()) {
    waitingURL_ = thumbnailURL;
    waitingSince_ = clock_.now();
    // The card has no timer of its own. It tells the grid that it waits, and the load begins only
    // when startWaitingLoad() is called.
    host_.itemWaitsForLoad();
    return;
  }
  loadThumbnail(thumbnailURL, stack.stackId, loadTicket_);
}

bool GalleryCollectionItem::startWaitingLoad(bool now) {
  if (!waitingURL_ || !currentStackID_) return false;
  // For a card filled at 0 ms, a call at 60 ms returns true and keeps waiting; one at 100 ms
  // starts the load and returns false.
  if (!now && clock_.now() - waitingSince_ < kLoadDelay) return true;
  // Copied first, because the reset destroys the stored address.
  const QUrl url = *waitingURL_;
  waitingURL_.reset();
  loadThumbnail(url, *currentStackID_, loadTicket_);
  return false;
}

void GalleryCollectionItem::offerImage(const QString& key, const QImage& image) {
  // Only a card in use, still without a picture and expecting this very key, takes the image; one
  // that already has its thumbnail is left alone.
  if (image.isNull() || !image_.isNull() || key != thumbnailKey_ || !currentStackID_) return;
  ++loadTicket_;  // a load of the same address still running has nothing left to add
  waitingURL_.reset();
  memoryThumbnails().insert(key, image);
  setImage(image);
}

// The parameters are taken by value because the coroutine outlives the call; references could
// dangle after the first suspension.
QCoro::Task<> GalleryCollectionItem::loadThumbnail(QUrl url, QString stackID, quint64 ticket) {
  QPointer<GalleryCollectionItem> self(this);
  const QImage image = co_await loader_.image(url);
  // `self` must be tested first: the card may have been destroyed during the wait, and the other
  // two tests read its members.
  if (!self || ticket != loadTicket_ || currentStackID_ != stackID) co_return;
  // A failed load yields a null image, which is kept out of the cache and leaves the placeholder
  // showing.
  if (!image.isNull()) memoryThumbnails().insert(ThumbnailLoader::keyFor(url), image);
  setImage(image);
}

void GalleryCollectionItem::prepareForReuse() {
  ++loadTicket_;
  waitingURL_.reset();
  currentStackID_.reset();
  thumbnailKey_.clear();
  // Also releases whatever the callback had captured.
  onOpenRaw_ = nullptr;
  setImage({});
  hasRaw_ = false;
  badgeToolTip_.clear();
  tabToolTip_.clear();
  cardToolTip_.clear();
  mediaBadgeText_.reset();
  rawHovered_ = false;
  tabMotion_ = {};
  badgeAlphaMotion_ = {};
  badgeAlphaMotion_.to = 1;
  tabAlphaMotion_ = {};
  tabAlphaMotion_.to = 1;
  cardHovered_ = false;
  selected_ = false;
  alpha_ = 1;
  scaleMotion_ = {};
  scaleMotion_.to = 1;
  const bool isDark = dark();
  // Both ends are made equal because the cleared motions below answer 0, the `from` end; the plain
  // look then shows whatever the progress.
  borderFrom_ = borderTo_ = borderLook(false, isDark);
  shadowFrom_ = shadowTo_ = shadowLook(false, false, isDark);
  lookMotion_ = {};
  shadowMotion_ = {};
}

void GalleryCollectionItem::setSelected(bool selected, bool animated) {
  selected_ = selected;
  updateSelectionBorder(animated);
}

void GalleryCollectionItem::updateSelectionBorder(bool animated) {
  const auto now = clock_.now();
  const bool isDark = dark();
  // The looks shown at this moment become the starting point, so they must be read before the
  // targets and motions are replaced. If a card is deselected when its border has grown halfway
  // from 0.5 to 2.2, the way back starts at 1.35 without a jump.
  borderFrom_ = border();
  shadowFrom_ = shadow();
  borderTo_ = borderLook(selected_, isDark);
  shadowTo_ = shadowLook(selected_, cardHovered_, isDark);
  lookMotion_ = {now, animated ? 0.18 : 0.0, &selectionCurve(), 0, 1};
  shadowMotion_ = lookMotion_;
  // Dimming applies to unselected cards while the grid has a selection. It switches at once, even
  // when the rest is animated.
  alpha_ = host_.hasSelection() && !selected_ ? kDimmedAlpha : 1;
  // Selection outranks hover: a selected card keeps its own scale under the pointer.
  const qreal target = selected_ ? kSelectedScale : (cardHovered_ ? kHoveredScale : 1.0);
  if (animated)
    animateCardScale(target);
  else
    setScaleNow(target);
  changed();
}

void GalleryCollectionItem::hoverChanged(bool hovering) {
  setRawHover(hovering);
  setCardHover(hovering);
}

void GalleryCollectionItem::setRawHover(bool hovered) {
  // Entering is ignored during a scroll, but leaving is still handled, so a card does not stay
  // raised once the pointer has gone.
  if (hovered && GalleryScrollActivity::isScrolling()) return;
  if (!hasRaw_ || rawHovered_ == hovered) return;
  rawHovered_ = hovered;
  const auto now = clock_.now();
  // Each motion starts from the value shown now, so a pointer that leaves halfway turns the tab
  // back from where it is. The badge fades out as the tab slides into its corner.
  tabMotion_ = {now, 0.26, &rawSlideCurve(), tabRaise(), hovered ? 1.0 : 0.0};
  badgeAlphaMotion_ = {now, 0.26, &rawSlideCurve(), badgeAlpha(), hovered ? 0.0 : 1.0};
  tabAlphaMotion_ = {now, 0.26, &rawSlideCurve(), tabAlpha(), hovered ? 1.0 : kRestingTabAlpha};
  changed();
}

void GalleryCollectionItem::setCardHover(bool hovered) {
  if (hovered && GalleryScrollActivity::isScrolling()) return;
  cardHovered_ = hovered;
  animateCardScale(selected_ ? kSelectedScale : (hovered ? kHoveredScale : 1.0));
  // The shadow follows at once; the border stays as the selection left it.
  shadowFrom_ = shadowTo_ = shadowLook(selected_, hovered, dark());
  // Ends a shadow fade begun by a selection, while the border's runs on in lookMotion_; this is
  // why the two have separate motions.
  shadowMotion_ = {};
  shadowMotion_.to = 1;
  changed();
}

void GalleryCollectionItem::animateCardScale(qreal target) {
  const auto now = clock_.now();
  if (scaleMotion_.to == target && scaleMotion_.running(now)) return;
  // The new spring starts at the scale shown now; the position carries over from an interrupted
  // one, the speed does not.
  scaleMotion_ = {now, DSAnimation::springSettleTime(kSpringResponse, kSpringDamping), nullptr, scale(), target};
}

// A spring already heading for the target keeps running, as an added layer animation does.
void GalleryCollectionItem::setScaleNow(qreal target) {
  if (scaleMotion_.to == target && scaleMotion_.running(clock_.now())) return;
  scaleMotion_ = {};
  scaleMotion_.to = target;
}

void GalleryCollectionItem::setImage(const QImage& image) {
  image_ = image;
  // paintThumb() compares only size and fill mode, so without this reset it would go on drawing
  // the previous image's copy.
  scaled_ = QPixmap();
  scaledFor_ = QSize();
  changed();
}

void GalleryCollectionItem::changed() { host_.itemNeedsDisplay(*this); }

void GalleryCollectionItem::openRaw() const {
  if (onOpenRaw_) onOpenRaw_();
}

qreal GalleryCollectionItem::scale() const { return scaleMotion_.at(clock_.now()); }

GalleryCollectionItem::BorderLook GalleryCollectionItem::border() const {
  const qreal t = lookMotion_.at(clock_.now());
  return {lerp(borderFrom_.width, borderTo_.width, t), mix(borderFrom_.color, borderTo_.color, t)};
}

GalleryCollectionItem::ShadowLook GalleryCollectionItem::shadow() const {
  const qreal t = shadowMotion_.at(clock_.now());
  // The paint order comes straight from the target, so a card rises above its neighbours as the
  // change starts.
  return {mix(shadowFrom_.color, shadowTo_.color, t), lerp(shadowFrom_.opacity, shadowTo_.opacity, t),
          lerp(shadowFrom_.radius, shadowTo_.radius, t),
          QPointF(0, lerp(shadowFrom_.offset.y(), shadowTo_.offset.y(), t)), shadowTo_.z};
}

qreal GalleryCollectionItem::badgeAlpha() const { return badgeAlphaMotion_.at(clock_.now()); }
qreal GalleryCollectionItem::tabAlpha() const { return tabAlphaMotion_.at(clock_.now()); }
qreal GalleryCollectionItem::tabRaise() const { return tabMotion_.at(clock_.now()); }

// Every Motion member has to be listed here. alpha_ is absent because it changes in one step.
bool GalleryCollectionItem::isAnimating() const {
  const auto now = clock_.now();
  return lookMotion_.running(now) || shadowMotion_.running(now) || scaleMotion_.running(now) ||
         tabMotion_.running(now) || badgeAlphaMotion_.running(now) || tabAlphaMotion_.running(now);
}

QRectF GalleryCollectionItem::badgeRect(const QSizeF& size) const {
  if (!hasRaw_) return {};
  return QRectF(QPointF(size.width() - kEdge - kBadgeSize.width(), kEdge), kBadgeSize);
}

QRectF GalleryCollectionItem::tabRectAt(const QSizeF& size, qreal raise) const {
  // On a 200 × 150 card the tab rests at (74, 125) and ends at (141, 7); at raise 0.5 it is at
  // (107.5, 66).
  const QPointF bottom((size.width() - kTabSize.width()) / 2, size.height() - kEdge - kTabSize.height());
  const QPointF corner(size.width() - kEdge - kTabSize.width(), kEdge);
  return QRectF(bottom + (corner - bottom) * raise, kTabSize);
}

QRectF GalleryCollectionItem::tabRect(const QSizeF& size) const {
  if (!hasRaw_) return {};
  return tabRectAt(size, tabRaise());
}

QRectF GalleryCollectionItem::mediaPillRect(const QSizeF&) const {
  if (!mediaBadgeText_) return {};
  const qreal textWidth = QFontMetricsF(mediaFont()).horizontalAdvance(*mediaBadgeText_);
  const qreal textHeight = DS::Font::lineHeight(mediaFont());
  // Rounded up so the text fits; the extra 12 is the 6 on each side that paint() leaves before the
  // text.
  return QRectF(kEdge, kEdge, std::ceil(textWidth) + 12, std::ceil(textHeight) + 5);
}

bool GalleryCollectionItem::isOverRawControl(QPointF point, const QSizeF& size) const {
  // A badge that has faded out no longer takes clicks, while the tab counts wherever it is at this
  // moment.
  return hasRaw_ && (tabRect(size).contains(point) || (badgeAlpha() > 0.01 && badgeRect(size).contains(point)));
}

QString GalleryCollectionItem::toolTipAt(QPointF point, const QSizeF& size) const {
  // The tab is tested before the badge because it is painted over it when both share the corner.
  if (hasRaw_ && tabRect(size).contains(point)) return tabToolTip_;
  if (hasRaw_ && badgeAlpha() > 0.01 && badgeRect(size).contains(point)) return badgeToolTip_;
  if (mediaBadgeText_ && mediaPillRect(size).contains(point)) return *mediaBadgeText_;
  return cardToolTip_;
}

QRectF GalleryCollectionItem::imageRect(const QSizeF& image, const QRectF& card, qreal fill) {
  if (image.isEmpty()) return card;
  const qreal wide = card.width() / image.width();
  const qreal tall = card.height() / image.height();
  // A 400 × 300 image on a 200 × 200 card has ratios 0.5 and 0.667: fill 0 gives 200 × 150, fill 1
  // about 267 × 200, and 0.5 about 233 × 175. The empty case above avoids a division by zero.
  const qreal scale = lerp(std::min(wide, tall), std::max(wide, tall), fill);
  const QSizeF size = image * scale;
  return QRectF(card.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void GalleryCollectionItem::paintThumb(QPainter& p, const QRectF& rect) const {
  const bool fill = host_.aspectFill();
  const bool isDark = dark();
  const bool placeholder = image_.isNull();
  const QColor tertiary = DS::System::tertiaryLabel.resolve(isDark);
  // Card fill, thumb fill and, without an image, the placeholder symbol.
  drawPart(p, QStringLiteral("frame|%1|%2|%3").arg(fill).arg(placeholder).arg(colourKey(tertiary)), rect, 0,
           [&](QPainter& q, const QRectF& r) {
             q.setPen(Qt::NoPen);
             q.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.08f));
             q.drawRoundedRect(r, kCornerRadius, kCornerRadius);
             // This shade depends on `fill`, which is therefore part of the frame's key.
             q.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, fill ? 0.07f : 0.05f));
             q.drawRoundedRect(r, kCornerRadius, kCornerRadius);
             if (!placeholder) return;
             const QRectF symbol(r.center() - QPointF(kPlaceholderSide / 2, kPlaceholderSide / 2),
                                 QSizeF(kPlaceholderSide, kPlaceholderSide));
             SymbolRegistry::paint(q, symbol, QStringLiteral("photo"), tertiary);
           });
  if (placeholder) return;
  const qreal progress = host_.aspectFillProgress();
  if (progress != 0 && progress != 1) {
    // On the way between fill and whole the image is sampled straight into its moving
    // rectangle, cut to the card's rounded shape; only resting cards keep a scaled copy.
    const QRectF shown = imageRect(image_.size(), rect, progress);
    QPainterPath card;
    card.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    QPainterPath picture;
    picture.addRect(shown);
    QBrush texture(image_);
    // Maps the image's pixel grid onto `shown`: its first pixel falls on the top-left corner and
    // its far corner on the bottom right.
    texture.setTransform(QTransform::fromTranslate(shown.left(), shown.top())
                             .scale(shown.width() / image_.width(), shown.height() / image_.height()));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(texture);
    // A texture brush repeats beyond its image, so the path is limited to where card and picture
    // overlap; otherwise the bands beside a narrower picture would fill with tiles.
    p.drawPath(card.intersected(picture));
    p.restore();
    return;
  }
  const bool filling = progress == 1;
  // The image scaled once for this card's size, its corners already rounded.
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize target = (rect.size() * dpr).toSize();
  // `rect` is the unscaled card, so a hover or selection spring stretches the existing copy
  // instead of rescaling the image for every frame.
  if (scaled_.isNull() || scaledFor_ != target || scaledFill_ != filling) {
    QImage fitted = image_.scaled(target, filling ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
    // Expanding overshoots on one side: 400 × 300 for a 400 × 400 target becomes 533 × 400, and 66
    // pixels are cut from the left to centre it.
    if (filling && fitted.size() != target)
      fitted = fitted.copy((fitted.width() - target.width()) / 2, (fitted.height() - target.height()) / 2,
                           target.width(), target.height());
    QPixmap rounded(fitted.size());
    rounded.setDevicePixelRatio(dpr);
    rounded.fill(Qt::transparent);
    QPainter q(&rounded);
    q.setRenderHint(QPainter::Antialiasing);
    const QSizeF shown = QSizeF(fitted.size()) / dpr;
    // The card's outline in the copy's coordinates. A whole picture of 200 × 150 on a 200 × 200
    // card puts it at y = -25, so corners are rounded only where the picture reaches them.
    const QRectF card(QPointF((shown.width() - rect.width()) / 2, (shown.height() - rect.height()) / 2), rect.size());
    QPainterPath clip;
    clip.addRoundedRect(card, kCornerRadius, kCornerRadius);
    q.setClipPath(clip);
    q.drawImage(QRectF(QPointF(0, 0), shown), fitted);
    q.end();
    scaled_ = rounded;
    scaledFor_ = target;
    scaledFill_ = filling;
  }
  const QSizeF shown = QSizeF(scaled_.size()) / dpr;
  p.drawPixmap(QPointF(rect.center().x() - shown.width() / 2, rect.center().y() - shown.height() / 2), scaled_);
}

void GalleryCollectionItem::paint(QPainter& p, const QRectF& frame) const {
  const bool isDark = dark();
  const QRectF card(QPointF(0, 0), frame.size());
  const qreal s = scale();
  const ShadowLook sh = shadow();
  const BorderLook bd = border();

  p.save();
  // Multiplied with the painter's present opacity, so a fade set by the caller still counts.
  p.setOpacity(p.opacity() * alpha_);
  if (s != 1.0) {
    // Scales about the card's centre; afterwards the origin is the card's top-left corner, as in
    // the branch without scaling.
    p.translate(frame.center());
    p.scale(s, s);
    p.translate(-card.width() / 2, -card.height() / 2);
  } else {
    p.translate(frame.topLeft());
  }

  if (sh.opacity > 0.001 && sh.radius > 0.001)
    DSShadowCache::paint(p, card, kCornerRadius, sh.radius, sh.offset, withAlpha(sh.color, sh.opacity));
  paintThumb(p, card);

  if (hasRaw_) {
    // Already includes the card's dimming; badge and tab multiply their own alpha onto it, and it
    // is put back before the pill is drawn.
    const qreal base = p.opacity();
    const QRectF badge = badgeRect(card.size());
    if (const qreal a = badgeAlpha(); a > 0.001) {
      p.setOpacity(base * a);
      const QColor orange = DS::System::orange.resolve(isDark);
      drawPart(p, QStringLiteral("badge|") + colourKey(orange), badge, DSShadowCache::extent(5) + 1,
               [&](QPainter& q, const QRectF& r) {
                 // Only the orange varies with the appearance, so it is the only colour in the
                 // key. The margin covers the shadow's radius of 5 and its shift of 1.
                 paintLabelPill(q, r, 9, withAlpha(Qt::black, 0.58), withAlpha(Qt::white, 0.22), withAlpha(Qt::black, 0.24),
                                5, 1, badgeFont(), orange, QStringLiteral("JPG+RAW"));
               });
    }
    p.setOpacity(base * tabAlpha());
    const QColor accent = DS::Color::accent.resolve(isDark);
    drawPart(p, QStringLiteral("tab|") + colourKey(accent), tabRect(card.size()), DSShadowCache::extent(6) + 2,
             [&](QPainter& q, const QRectF& r) {
               paintLabelPill(q, r, 9, accent, withAlpha(Qt::white, 0.42), withAlpha(accent, 0.32), 6, 2, badgeFont(),
                              Qt::white, QStringLiteral("RAW ↗"));
             });
    p.setOpacity(base);
  }
  if (mediaBadgeText_) {
    drawPart(p, QStringLiteral("media|") + *mediaBadgeText_, mediaPillRect(card.size()), 0,
             [&](QPainter& q, const QRectF& pill) {
               q.setPen(Qt::NoPen);
               q.setBrush(withAlpha(Qt::black, 0.68));
               q.drawRoundedRect(pill, 6, 6);
               DSSurface::strokeInside(q, pill, 6, withAlpha(Qt::white, 0.22), 0.5);
               const QFont font = mediaFont();
               q.setFont(font);
               q.setPen(Qt::white);
               q.drawText(QPointF(pill.left() + 6, DS::Font::baselineCentredOn(font, pill.center().y())), *mediaBadgeText_);
             });
  }
  if (selected_)
    drawPart(p, QStringLiteral("ring"), card, 0, [](QPainter& q, const QRectF& r) {
      // Inset by 2.5 to lie just inside the 2.2 wide selection border, with the corner radius
      // reduced from 11 to 9 to follow the curve.
      DSSurface::strokeInside(q, r.adjusted(2.5, 2.5, -2.5, -2.5), kCornerRadius - 2, withAlpha(Qt::white, 0.8), 1);
    });
  if (bd.width > 0.001) {
    // A moving border has a new width and colour in each frame. Caching those would fill the part
    // cache with pixmaps used once, so only a settled border goes through drawPart().
    if (lookMotion_.running(clock_.now()))
      DSSurface::strokeInside(p, card, kCornerRadius, bd.color, bd.width);
    else
      drawPart(p, QStringLiteral("border|%1|").arg(bd.width) + colourKey(bd.color), card, 0,
               [&](QPainter& q, const QRectF& r) { DSSurface::strokeInside(q, r, kCornerRadius, bd.color, bd.width); });
  }
  p.restore();
}
