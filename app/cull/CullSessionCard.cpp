/*
 * Draws one session as a fixed-size card that opens it on a click or an accessible press. The card
 * paints its surface, texts, progress bar and counts itself, while two child widgets cover its
 * top: the cover image and, above it, the badges. All of them read the session summary handed over
 * at construction. Hover runs in two steps: pointer events only emit hoverChanged, and setHovered
 * moves the spring that zooms the cover.
 */
#include "CullSessionCard.h"

#include "CullPhotoImage.h"
#include "NativeCullStore.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

void capsule(QPainter& p, const QRectF& r, const QColor& fill) {
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(path, fill);
}

// The badges over the cover, drawn above the image.
class CoverOverlay : public QWidget {
 public:
  // The overlay covers the whole image, so it must let the mouse through for clicks to reach the
  // card.
  CoverOverlay(CullSessionCard& card) : QWidget(&card), card_(card) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = DS::Font::system(8.5, QFont::DemiBold);
    const QFontMetricsF fm(font);
    p.setFont(font);
    const QString status = card_.statusText();
    // The width adds up left padding 7, dot 5, gap 4, the text and right padding 7. The text below
    // therefore starts at 7 + 5 + 4 = 16, and both places must change together.
    const QRectF badge(9, 9, 7 + 5 + 4 + fm.horizontalAdvance(status) + 7, 18);
    capsule(p, badge, withAlpha(Qt::black, 0.52));
    QPainterPath dot;
    dot.addEllipse(QRectF(badge.left() + 7, badge.center().y() - 2.5, 5, 5));
    p.fillPath(dot, card_.session().isHandedOff() ? DS::Color::success.current() : DS::System::orange.current());
    p.setPen(withAlpha(Qt::white, 0.92));
    p.drawText(QRectF(badge.left() + 16, badge.top(), badge.width() - 16, badge.height()), Qt::AlignVCenter | Qt::AlignLeft,
               status);
    const QString raw = card_.rawTag();
    if (!raw.isEmpty()) {
      // 6 points of padding on either side of the text; the tag keeps its right edge 9 points from
      // the card's and grows leftwards.
      const qreal w = fm.horizontalAdvance(raw) + 12;
      const QRectF tag(width() - 9 - w, 9, w, 17);
      capsule(p, tag, withAlpha(Qt::black, 0.55));
      p.drawText(tag, Qt::AlignCenter, raw);
    }
  }

 private:
  CullSessionCard& card_;
};

}  // namespace

CullSessionCard::CullSessionCard(NativeCullStore& store, CullSessionSummary session, QWidget* parent)
    : QWidget(parent), store_(store), session_(std::move(session)) {
  setObjectName(QStringLiteral("cull.sessionCard.") + session_.id);
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("打开 ") + session_.name);
  DSAccessibleItems::install();
  cover_ = new CullPhotoImage(store, session_.coverPath, 480, CullPhotoImage::ContentMode::fill, this);
  cover_->setGeometry(0, 0, kWidth, kCoverHeight);
  // Without a cover path the image stays hidden, and the plain fill from paintEvent shows in its
  // place.
  cover_->setVisible(session_.coverPath.has_value());
  QPainterPath corners;
  // A child widget is not clipped by the card's own painting, so the cover gets a mask. The
  // rounded rectangle runs two radii past the cover's bottom, which puts its lower corners
  // outside; cutting it at kCoverHeight leaves round corners at the top and a straight edge below.
  // The 1-point inset and the radius match the surface in paintEvent.
  corners.addRoundedRect(QRectF(1, 1, kWidth - 2, kCoverHeight + 2 * DS::Radius::card), DS::Radius::card, DS::Radius::card);
  cover_->setMask(QRegion(corners.toFillPolygon().toPolygon()) & QRegion(0, 0, kWidth, kCoverHeight));
  // Created after the cover, because Qt stacks later siblings on top.
  overlay_ = new CoverOverlay(*this);
  overlay_->setGeometry(0, 0, kWidth, kCoverHeight);
  // The callback passes the spring's value on to the cover, so cover_ has to exist first. The
  // value rests at 1, the unzoomed size.
  zoom_ = new DSSpringValue(DSAnimation::spring(0.34, 0.82), [this] { cover_->setZoom(zoom_->value()); }, this, 1);
}

std::optional<DSAccessibleItem> CullSessionCard::accessibleSelf() const {
  DSAccessibleItem self;
  self.key = session_.id;
  self.name = session_.name + QStringLiteral("，") + QString::number(session_.photoCount) + QStringLiteral(" 张，") +
              QString::number(session_.reviewed) + QStringLiteral(" 已审");
  self.description = QStringLiteral("打开这个选片会话继续审片");
  self.rect = rect();
  // The press action can outlive the card; the QPointer turns null when the card is destroyed, and
  // the press then does nothing. The cast is needed because this method is const and open() is
  // not.
  self.press = [self = QPointer<CullSessionCard>(const_cast<CullSessionCard*>(this))] {
    if (self) self->open();
  };
  return self;
}

qreal CullSessionCard::coverZoom() const { return zoom_->value(); }

QString CullSessionCard::rawTag() const {
  return session_.rawCount >= 1 ? QStringLiteral("RAW+JPEG %1").arg(session_.rawCount) : QString();
}

// paintEvent colours these texts by position, so the reviewed count has to stay fourth.
QStringList CullSessionCard::metaTexts() const {
  QStringList texts{session_.date, QStringLiteral("·"), QStringLiteral("%1 张").arg(session_.photoCount)};
  if (session_.reviewed >= 1) texts << QStringLiteral("· %1 已审").arg(session_.reviewed);
  return texts;
}

void CullSessionCard::setHovered(bool hovered) {
  hovered_ = hovered;
  // A hidden card, or one under reduced motion, passes false here, so the spring is not asked to
  // animate.
  zoom_->setTarget(hovered ? 1.065 : 1.0, isVisible() && !Appearance::shared().reduceMotion());
}

void CullSessionCard::open() { store_.loadSession(session_.id); }

void CullSessionCard::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so
  // dragging off the card before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void CullSessionCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit hoverChanged(true);
}

void CullSessionCard::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  emit hoverChanged(false);
}

void CullSessionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
  const DSSurface surface = DSSurface::card(DS::Radius::card, false);
  surface.paintBackground(p, r);
  // The clip keeps the square fill inside the card's rounded corners, and must be lifted before
  // the texts are drawn.
  p.save();
  p.setClipPath(surface.path(r));
  p.fillRect(QRectF(0, 0, width(), kCoverHeight), DS::Color::subtleFill.current());
  p.restore();

  const qreal left = 12, right = width() - 12;
  qreal y = kCoverHeight + 12;
  const QFont name = DS::Font::system(12.5, QFont::DemiBold);
  p.setFont(name);
  p.setPen(DS::System::label.current());
  p.drawText(QRectF(left, y, right - left, 16), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(name).elidedText(session_.name, Qt::ElideRight, right - left));
  y += 16 + 7;
  const QFont micro = DS::Font::micro();
  p.setFont(micro);
  qreal x = left;
  const QStringList meta = metaTexts();
  for (int i = 0; i < meta.size(); ++i) {
    // Index 3 is the reviewed count, present only when at least one photo is reviewed; date, dot
    // and photo count come before it.
    p.setPen(i == 3 ? DS::Color::accent.current() : DS::System::secondaryLabel.current());
    const qreal w = QFontMetricsF(micro).horizontalAdvance(meta[i]);
    p.drawText(QRectF(x, y, w + 1, 12), Qt::AlignVCenter | Qt::AlignLeft, meta[i]);
    x += w + 6;
  }
  y += 12 + 7;
  QPainterPath track;
  track.addRoundedRect(QRectF(left, y, right - left, 3), 1.5, 1.5);
  p.fillPath(track, withAlpha(DS::System::label.current(), 0.08));
  QPainterPath bar;
  // progress() is used as a fraction of the track's width here, unlike CullSummary::progress,
  // which is a percentage.
  bar.addRoundedRect(QRectF(left, y, (right - left) * session_.progress(), 3), 1.5, 1.5);
  p.fillPath(bar, DS::Color::accent.current());
  y += 3 + 7;
  x = left;
  // Draws a symbol and its count at x, then moves x on for the next label. A number 20 points wide
  // advances it by 13 + 20 + 8 = 41. A zero count is skipped below, so a lone rejected count
  // starts at the left edge.
  const auto countLabel = [&](qint64 count, const QString& symbol, const QColor& color) {
    SymbolRegistry::paint(p, QRectF(x, y + 2, 10, 10), symbol, color);
    p.setPen(color);
    const QString text = QString::number(count);
    const qreal w = QFontMetricsF(micro).horizontalAdvance(text);
    p.drawText(QRectF(x + 13, y, w + 1, 14), Qt::AlignVCenter | Qt::AlignLeft, text);
    x += 13 + w + 8;
  };
  if (session_.picked >= 1) countLabel(session_.picked, QStringLiteral("checkmark.circle.fill"), DS::Color::success.current());
  if (session_.rejected >= 1) countLabel(session_.rejected, QStringLiteral("xmark.circle.fill"), DS::Color::danger.current());
  // The font changes only after the counts, which are measured and drawn in the micro font. The
  // action text shares their row, aligned to the right.
  p.setFont(DS::Font::system(10.5, QFont::DemiBold));
  p.setPen(session_.isHandedOff() ? DS::System::secondaryLabel.current() : DS::Color::accent.current());
  p.drawText(QRectF(left, y, right - left, 14), Qt::AlignVCenter | Qt::AlignRight, actionText());
  surface.paintOverlay(p, r);
}
