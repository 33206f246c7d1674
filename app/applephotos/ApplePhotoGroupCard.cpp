/*
 * Draws one photo group as a clickable card and reports two wishes, to open the group or to import
 * it, through signals carrying the group's id. The group and its import count are fixed at
 * construction; selection, import permission and hover change later, and a change in what is drawn
 * asks for a repaint. Painting reads thumbnails only from the shared loader's cache, which the
 * constructor asks to fill, so covers appear as they arrive. The import capsule is painted here
 * too, while an invisible child button over it takes its clicks; both get their place from
 * importButtonRect().
 */
#include "ApplePhotoGroupCard.h"

#include "core/UiLocale.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The capsule's click area and its name for assistive technologies; the card draws it, so it
// scales with the card under the pointer.
class ImportCapsule : public QAbstractButton {
 public:
  // Without focus of its own the capsule is skipped by Tab, and a click on it leaves the keyboard
  // where it was.
  explicit ImportCapsule(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so the empty body is needed for the class to
  // be created at all.
  void paintEvent(QPaintEvent*) override {}
};

// Shared by importButtonRect(), which measures the text, and paintEvent(), which draws it; with
// two different fonts the text would no longer fit its capsule.
QFont capsuleFont() { return DS::Font::system(9, QFont::DemiBold); }

}  // namespace

// The group is moved into group_ first, so the body must read group_ and not the emptied
// parameter.
ApplePhotoGroupCard::ApplePhotoGroupCard(ApplePhotoGroup group, qint64 importCount, ThumbnailUrl thumbnailUrl, QWidget* parent)
    : QAbstractButton(parent),
      group_(std::move(group)),
      importCount_(importCount),
      hover_(new DSSpringValue(DSAnimation::easeInOut(0.16), [this] { update(); }, this)),
      importHit_(new ImportCapsule(this)) {
  setObjectName(QStringLiteral("applePhotos.groupCard"));
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  // Reached with Tab, never taken by a click: the grid keeps the keys it answers.
  setFocusPolicy(Qt::TabFocus);
  DSFocusRing::drawnBy(this);
  const QLocale locale = UiLocale::locale();
  setAccessibleName(group_.title + QStringLiteral("，") + locale.toString(group_.count) + QStringLiteral(" 张"));
  setAccessibleDescription(group_.subtitle + QStringLiteral(" · ") + group_.sizeText());
  importHit_->setObjectName(QStringLiteral("applePhotos.groupCard.import"));
  importHit_->setAccessibleName(importAccessibleName());
  importHit_->setEnabled(importEnabled());
  connect(this, &QAbstractButton::clicked, this, [this] { emit openRequested(group_.id); });
  connect(importHit_, &QAbstractButton::clicked, this, [this] {
    // The test is repeated at the moment of the click, so no request leaves while importing is off
    // or the count is zero.
    if (importEnabled()) emit importRequested(group_.id);
  });
  ThumbnailLoader& loader = ThumbnailLoader::shared();
  QList<QUrl> wanted;
  // coverUrls_ keeps the order of group_.covers, because paintSlot() finds a cover by its slot
  // number.
  for (const ApplePhotoItem& cover : group_.covers) {
    coverUrls_.push_back(thumbnailUrl(cover.filePath));
    wanted << coverUrls_.back();
  }
  // Connected before the prefetch, so a thumbnail that is ready at once still causes a repaint.
  // The arguments are ignored: an image loaded for another card repaints this one too, and
  // paintSlot() then looks up its own URLs.
  connect(&loader, &ThumbnailLoader::imageReady, this, [this](const QString&, const QImage&) { update(); });
  loader.prefetch(wanted);
}

void ApplePhotoGroupCard::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

// The number appears only when the import takes something other than the whole group: 12 of 15
// photos gives "整组导入 12 张", 15 of 15 the short text.
QString ApplePhotoGroupCard::importText() const {
  if (importCount_ == group_.count) return QStringLiteral("整组导入");
  return QStringLiteral("整组导入 %1 张").arg(UiLocale::locale().toString(importCount_));
}

QString ApplePhotoGroupCard::importAccessibleName() const {
  return QStringLiteral("整组导入 ") + group_.title + QStringLiteral("，") + UiLocale::locale().toString(importCount_) +
         QStringLiteral(" 张");
}

void ApplePhotoGroupCard::setCanImport(bool canImport) {
  if (canImport_ == canImport) return;
  canImport_ = canImport;
  // Permission alone does not enable the capsule: importEnabled() also wants a count above zero,
  // so a group with nothing to import stays disabled after setCanImport(true).
  importHit_->setEnabled(importEnabled());
  update();
}

QRectF ApplePhotoGroupCard::cardRect() const { return QRectF(kRoomH, kRoomV, kWidth, kHeight); }

QRectF ApplePhotoGroupCard::importButtonRect() const {
  const qreal textWidth = QFontMetricsF(capsuleFont()).horizontalAdvance(importText());
  // Leading padding, symbol, gap, text and trailing padding; paintEvent() repeats these numbers to
  // place the symbol and the text, so change them together. A text 44 wide gives 71.5, and with
  // the card's right edge at 271 the capsule starts at 271 - 9 - 71.5 = 190.5.
  const qreal width = 8 + 8.5 + 3 + textWidth + 8;
  const QRectF card = cardRect();
  return {card.right() - 9 - width, card.bottom() - 9 - 22, width, 22};
}

// The capsule's size depends on values fixed at construction, so placing the child on resize is
// enough. Rounding outward to whole pixels keeps the drawn capsule fully covered.
void ApplePhotoGroupCard::resizeEvent(QResizeEvent*) { importHit_->setGeometry(importButtonRect().toAlignedRect()); }

bool ApplePhotoGroupCard::hitButton(const QPoint& pos) const {
  // The capsule is a control of its own: a click there, even while it is disabled, never opens
  // the group.
  if (importButtonRect().contains(pos)) return false;
  // The corners outside the rounding and the margin around the card do not count as the button.
  // The test uses the card at rest, so the clickable shape does not grow with the hover scale.
  QPainterPath shape;
  shape.addRoundedRect(cardRect(), 13, 13);
  return shape.contains(pos);
}

void ApplePhotoGroupCard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // click() raises the same clicked signal as the mouse, so both ways of opening end in
    // openRequested. Other keys, Space among them, go to the base class.
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

qreal ApplePhotoGroupCard::currentScale() const {
  if (Appearance::shared().reduceMotion()) return 1;
  // hover_ runs between 0 and 1, so halfway through the fade the scale is 1 + 0.018 × 0.5 = 1.009.
  return 1 + (kHoverScale - 1) * hover_->value();
}

void ApplePhotoGroupCard::setHovered(bool hovered) {
  // hovered_ flips at once, while hover_ moves toward its target over time; painting follows
  // hover_. Under reduced motion currentScale() stays at 1, but the hover ring still shows.
  hovered_ = hovered;
  hover_->setTarget(hovered ? 1 : 0, !Appearance::shared().reduceMotion());
}

void ApplePhotoGroupCard::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  setHovered(true);
}

void ApplePhotoGroupCard::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void ApplePhotoGroupCard::paintSlot(QPainter& p, const QRectF& slot, int index) const {
  QColor fill = DS::System::label.current();
  fill.setAlphaF(0.04);
  p.fillRect(slot, fill);
  // A group of one or two photos leaves slots without a cover: they show the photo symbol.
  if (index >= static_cast<int>(coverUrls_.size())) {
    SymbolRegistry::paint(p, QRectF(slot.center() - QPointF(5, 5), QSizeF(10, 10)), QStringLiteral("photo"),
                          DS::System::quaternaryLabel.current());
    return;
  }
  const QImage image = ThumbnailLoader::shared().cachedImage(coverUrls_[static_cast<size_t>(index)]);
  if (image.isNull()) return;  // the fill shows while the thumbnail loads
  p.save();
  p.setClipRect(slot);
  // Fills the slot without distortion and centres the image, so the overhang is cut evenly. A 220
  // × 110 image in a 32 × 40 slot becomes 80 × 40 and loses 24 points on the left and on the
  // right.
  const QSizeF scaled = QSizeF(image.size()).scaled(slot.size(), Qt::KeepAspectRatioByExpanding);
  p.drawImage(QRectF(slot.center().x() - scaled.width() / 2, slot.center().y() - scaled.height() / 2, scaled.width(),
                     scaled.height()),
              image);
  p.restore();
}

void ApplePhotoGroupCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card = cardRect();
  const qreal scale = currentScale();
  // Moving the origin to the card's centre and back makes the scale grow evenly to all sides
  // instead of away from the top left corner. Everything painted below is scaled with it.
  p.translate(card.center());
  p.scale(scale, scale);
  p.translate(-card.center());
  const DSSurface surface = DSSurface::scrollCard(DS::Radius::card);
  surface.paintBackground(p, card);

  // The mosaic: the first cover wide, the next two stacked beside it.
  const QRectF mosaic(card.left() + 9, card.top() + 9, 82, 82);
  QPainterPath mosaicClip;
  mosaicClip.addRoundedRect(mosaic, 9, 9);
  p.save();
  p.setClipPath(mosaicClip);
  QColor base = DS::System::label.current();
  base.setAlphaF(0.035);
  p.fillRect(mosaic, base);
  // The cells fill the 82-point square with 2-point gaps: 48 + 2 + 32 across, 40 + 2 + 40 down.
  const QRectF cells[] = {QRectF(mosaic.left(), mosaic.top(), 48, 82), QRectF(mosaic.left() + 50, mosaic.top(), 32, 40),
                          QRectF(mosaic.left() + 50, mosaic.top() + 42, 32, 40)};
  for (int i = 0; i < 3; ++i) paintSlot(p, cells[i], i);
  p.restore();
  QColor mosaicLine = DS::System::label.current();
  mosaicLine.setAlphaF(0.06);
  p.setPen(QPen(mosaicLine, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mosaicClip);

  const qreal left = mosaic.right() + 10;
  // With the card's edges at 3 and 271 the text starts at 104 and has 158 points up to the
  // trailing inset.
  const qreal width = card.right() - 9 - left;
  p.setFont(DS::Font::system(12.5, QFont::DemiBold));
  p.setPen(DS::System::label.current());
  const QFontMetricsF titleMetrics(p.font());
  // Room held back for the RAW mark, its 5-point gap and 22-point width included, so a long title
  // is shortened before it can push the mark past the edge: 158 becomes 130.
  const qreal badgeWidth = group_.rawCount >= 1 ? 28 : 0;
  const QString title = titleMetrics.elidedText(group_.title, Qt::ElideMiddle, width - badgeWidth);
  p.drawText(QPointF(left, card.top() + 23), title);
  if (group_.rawCount >= 1) {
    // Placed after the shortened title, not the full one, so the mark follows the text that is
    // really drawn.
    const QRectF badge(left + titleMetrics.horizontalAdvance(title) + 5, card.top() + 12, 22, 12);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, 3, 3);
    QColor badgeFill = DS::System::label.current();
    badgeFill.setAlphaF(0.06);
    p.fillPath(badgePath, badgeFill);
    p.setFont(DS::Font::system(7.5, QFont::Bold, DS::Font::Design::Monospaced));
    p.setPen(DS::System::secondaryLabel.current());
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("RAW"));
  }

  p.setFont(DS::Font::system(20, QFont::DemiBold, DS::Font::Design::Rounded));
  p.setPen(DS::System::label.current());
  const QString count = UiLocale::locale().toString(group_.count);
  p.drawText(QPointF(left, card.top() + 48), count);
  // Measured while the large count font is still set; the unit after it uses a smaller font on the
  // same baseline.
  const qreal countWidth = QFontMetricsF(p.font()).horizontalAdvance(count);
  p.setFont(DS::Font::system(9.5));
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QPointF(left + countWidth + 3, card.top() + 48), QStringLiteral("张"));

  p.setFont(DS::Font::system(8.5));
  p.setPen(DS::System::tertiaryLabel.current());
  const QString detail = group_.subtitle + QStringLiteral(" · ") + group_.sizeText();
  p.drawText(QPointF(left, card.top() + 64), QFontMetricsF(p.font()).elidedText(detail, Qt::ElideRight, width));

  // The import capsule in the bottom trailing corner.
  const QRectF capsule = importButtonRect();
  QPainterPath capsulePath;
  capsulePath.addRoundedRect(capsule, 11, 11);
  p.fillPath(capsulePath, DS::Color::controlFill.current());
  QColor capsuleLine = DS::System::label.current();
  capsuleLine.setAlphaF(0.09f);
  p.setPen(QPen(capsuleLine, 1));
  p.drawPath(capsulePath);
  // One ink for symbol and text, so a disabled capsule dims as a whole.
  const QColor ink = importEnabled() ? DS::System::label.current() : DS::System::tertiaryLabel.current();
  SymbolRegistry::paint(p, QRectF(capsule.left() + 8, capsule.center().y() - 4.25, 8.5, 8.5), QStringLiteral("arrow.down.to.line.compact"), ink);
  p.setFont(capsuleFont());
  p.setPen(ink);
  p.drawText(QRectF(capsule.left() + 8 + 8.5 + 3, capsule.top(), capsule.width() - 8 - 8.5 - 3 - 8, capsule.height()),
             Qt::AlignCenter, importText());

  surface.paintOverlay(p, card);
  // The open group, the pointer's ring (fading with the hover) and the keyboard's.
  if (selected_) {
    DSSurface::strokeInside(p, card, DS::Radius::card, DS::Color::accent.current(), 2);
  } else if (hover_->value() > 0) {
    QColor accent = DS::Color::accent.current();
    accent.setAlphaF(0.32 * hover_->value());
    DSSurface::strokeInside(p, card, DS::Radius::card, accent, 1);
  }
  if (hasFocus()) DSFocusRing::paint(p, card, DS::Radius::card);
}
