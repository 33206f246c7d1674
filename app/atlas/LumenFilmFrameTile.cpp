/*
 * Loads one thumbnail and paints it as a film frame with a caption line, answering hover, clicks
 * and accessibility presses. The constructor starts the fetch; when the picture arrives it is
 * stored and a repaint is requested, and until then the frame shows just its faint fill. Painting
 * has two stages: render draws the whole frame into a pixmap when one of its inputs has changed,
 * and paintEvent then draws that pixmap, scaled by the hover spring. A mouse click and an
 * accessibility press both end in the same tap callback.
 */
#include "LumenFilmFrameTile.h"

#include "core/ServiceHttp.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr qreal kCaptionGap = 5;
constexpr qreal kCaptionHeight = 12;
// Room for the 3 % lift on every side.
constexpr qreal kRoom = 4;

// The tile can be destroyed while the download is suspended, so it is held by QPointer and tested
// after the co_await, before done runs. The url is taken by value because a reference could dangle
// once the caller has returned.
QCoro::Task<> fetch(QPointer<LumenFilmFrameTile> tile, QUrl url, std::function<void(QImage)> done) {
  QImage image = co_await ThumbnailLoader::shared().image(std::move(url));
  if (tile) done(std::move(image));
}

}  // namespace

LumenFilmFrameTile::LumenFilmFrameTile(GalleryStack stack, QString frameCode, QUrl baseUrl, std::function<void()> onTap,
                                       QWidget* parent)
    : QWidget(parent),
      stack_(std::move(stack)),
      frameCode_(std::move(frameCode)),
      baseUrl_(std::move(baseUrl)),
      onTap_(std::move(onTap)),
      lift_(new DSSpringValue(DSAnimation::spring(0.22, 0.8), [this] { update(); }, this)) {
  DSAccessibleItems::install();
  setCursor(Qt::PointingHandCursor);
  // sizeHint reads only constants, so the size is already final here: 156 + 2 × 4 = 164 wide and
  // 102 + 5 + 12 + 2 × 4 = 127 high. The cache key in paintEvent leaves the size out because it is
  // fixed.
  setFixedSize(sizeHint());
  setToolTip(stack_.fileName());
  load();
}

QSize LumenFilmFrameTile::sizeHint() const {
  return {static_cast<int>(kPictureWidth + 2 * kRoom), static_cast<int>(kPictureHeight + kCaptionGap + kCaptionHeight + 2 * kRoom)};
}

QUrl LumenFilmFrameTile::thumbURL(const QUrl& baseUrl, const QString& path) {
  if (!baseUrl.isValid() || baseUrl.isEmpty()) return {};
  const QUrl url = ServiceHttp::endpoint(baseUrl, QStringLiteral("api/thumbnail"),
                                         {{QStringLiteral("path"), path}, {QStringLiteral("size"), QString::number(kThumbSize)}});
  return url.isValid() ? url : QUrl();
}

QUrl LumenFilmFrameTile::thumbURL() const { return thumbURL(baseUrl_, stack_.filePath()); }

QString LumenFilmFrameTile::caption(const GalleryStack& stack) {
  if (stack.camera) return *stack.camera;
  if (stack.category) return *stack.category;
  return stack.fileName();
}

void LumenFilmFrameTile::load() {
  const QUrl url = thumbURL();
  if (url.isEmpty()) return;  // the picture stays empty
  // The lambda holds a bare this; that relies on fetch calling it only after finding the tile
  // still alive.
  fetch(this, url, [this](QImage image) {
    image_ = std::move(image);
    update();
  });
}

void LumenFilmFrameTile::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  // The spring animates the scale, while the update below repaints for the border, which changes
  // at once with hovering_.
  lift_->setTarget(hovering ? 1 : 0);
  update();
}

void LumenFilmFrameTile::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void LumenFilmFrameTile::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

std::optional<DSAccessibleItem> LumenFilmFrameTile::accessibleSelf() const {
  DSAccessibleItem item;
  item.key = frameCode_;
  item.role = QAccessible::Button;
  item.name = frameCode_ + QLatin1Char(' ') + caption(stack_);
  item.description = QStringLiteral("点击底片快速放大");
  item.value = stack_.hasRaw ? QStringLiteral("RAW") : QString();
  item.rect = rect();
  // The item can outlive the tile, so the press looks the tile up through a QPointer and does
  // nothing once it is gone.
  item.press = [self = QPointer<const LumenFilmFrameTile>(this)] {
    if (self && self->onTap_) self->onTap_();
  };
  return item;
}

void LumenFilmFrameTile::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the tile cancels the click. The callback is tested first because calling an
  // empty std::function throws.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void LumenFilmFrameTile::paintEvent(QPaintEvent*) {
  const bool dark = Appearance::shared().isDark();
  const qreal dpr = devicePixelRatioF();
  // These are the inputs of render that can change after construction. The spring's value is left
  // out on purpose: the lift only scales the finished pixmap, so its animation never re-renders
  // text or picture. Anything new that render depends on must be added here, or the tile keeps
  // showing the old drawing.
  const QString key = QStringLiteral("%1/%2/%3/%4").arg(image_.cacheKey()).arg(hovering_).arg(dark).arg(dpr);
  if (key != cacheKey_) {
    cache_ = QPixmap(QSize(qRound(width() * dpr), qRound(height() * dpr)));
    cache_.setDevicePixelRatio(dpr);
    cache_.fill(Qt::transparent);
    QPainter layer(&cache_);
    render(layer);
    cacheKey_ = key;
  }
  QPainter p(this);
  const qreal scale = 1 + 0.03 * lift_->value();
  if (scale != 1) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling is about the centre, so growth is shared by both sides. At 1.03 the picture's left
    // edge, 78 from the centre, moves to 80.34, which uses 2.34 of the 4 units of room.
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
  }
  p.drawPixmap(0, 0, cache_);
}

void LumenFilmFrameTile::render(QPainter& p) {
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QColor accent = DS::Color::accent.resolve(Appearance::shared().isDark());

  const QRectF picture(kRoom, kRoom, kPictureWidth, kPictureHeight);
  QPainterPath shape;
  shape.addRoundedRect(picture, 4, 4);
  p.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.06f));
  if (!image_.isNull()) {
    const QSizeF source = image_.size();
    // The larger ratio makes the picture cover the frame, and the overflow is cropped equally on
    // both sides. A 420 × 280 image gives max(0.371, 0.364) = 0.371, so about 420 × 274.6 of the
    // source is shown and 2.7 rows are lost at top and bottom.
    const qreal fit = std::max(picture.width() / source.width(), picture.height() / source.height());
    const QSizeF shown(picture.width() / fit, picture.height() / fit);
    p.save();
    p.setClipPath(shape);
    p.drawImage(picture, image_, QRectF(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown));
    p.restore();
  }
  const qreal border = hovering_ ? 1.5 : 0.7;
  QPainterPath inside;
  // A stroke is centred on its path, so the path is inset by half the pen to keep the border
  // within the picture. The radius shrinks with it: a 1.5 border gives an inset of 0.75 and a
  // radius of 3.25.
  inside.addRoundedRect(picture.adjusted(border / 2, border / 2, -border / 2, -border / 2), 4 - border / 2, 4 - border / 2);
  p.strokePath(inside, QPen(hovering_ ? accent : QColor::fromRgbF(1, 1, 1, 0.12f), border));

  const QRectF line(kRoom, picture.bottom() + kCaptionGap, kPictureWidth, kCaptionHeight);
  const QFont codeFont = DS::Font::system(8.5, QFont::Bold, DS::Font::Design::Monospaced);
  const QFont captionFont = DS::Font::system(8.5, QFont::Normal, DS::Font::Design::Monospaced);
  const QFont badgeFont = DS::Font::system(7.5, QFont::Bold, DS::Font::Design::Monospaced);
  qreal x = line.left();
  p.setFont(codeFont);
  p.setPen(accent);
  const qreal codeW = QFontMetricsF(codeFont).horizontalAdvance(frameCode_);
  p.drawText(QRectF(x, line.top(), codeW + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, frameCode_);
  x += codeW + 6;
  qreal right = line.right();
  if (stack_.hasRaw) {
    const QString raw = QStringLiteral("RAW");
    const qreal badgeW = QFontMetricsF(badgeFont).horizontalAdvance(raw) + 8;
    const qreal badgeH = DS::Font::lineHeight(badgeFont) + 2;
    const QRectF badge(right - badgeW, line.center().y() - badgeH / 2, badgeW, badgeH);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, badgeH / 2, badgeH / 2);
    p.fillPath(capsule, accent);
    p.setFont(badgeFont);
    p.setPen(Qt::black);
    p.drawText(badge, Qt::AlignCenter, raw);
    // The caption ends 2 units before the badge; without a badge it runs to the end of the line.
    right = badge.left() - 2;
  }
  // A long frame code plus the badge can use up the line, so the width is held at zero rather than
  // going negative.
  const QRectF captionBox(x, line.top(), std::max<qreal>(0, right - x), line.height());
  p.setFont(captionFont);
  p.setPen(QColor::fromRgbF(1, 1, 1, 0.65f));
  p.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(captionFont).elidedText(caption(stack_), Qt::ElideRight, captionBox.width()));
}
