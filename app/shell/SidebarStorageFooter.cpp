/*
 * Shows library figures on a card: painted text and a folder link, plus two child widgets, an
 * odometer for the file count and an orb while a scene refresh runs. setValues stores the figures,
 * feeds the children and has relayout place them; paintEvent draws the rest around them. relayout
 * and paintEvent work out the first row separately from the same card rectangle and constants, so
 * a change to that row belongs in both. Painting and mouse handling share folderLinkRect, which
 * keeps the drawn link and its active area together.
 */
#include "SidebarStorageFooter.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSFluidOrbView.h"
#include "design/DSOdometerCounter.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Outer inset of the card, then its padding.
constexpr qreal kOuterH = 12, kOuterTop = 6, kOuterBottom = 12, kPad = 12, kSpacing = 8;
// Row 3 has no constant: it is the hairline, whose 0.5 is written out in sizeHint and paintEvent.
constexpr qreal kRow1 = 18, kRow2 = 13, kRow4 = 14;

QFont labelFont() { return DS::Font::system(11, QFont::Medium); }
QFont countFont() { return DS::Font::system(13.5, QFont::DemiBold, DS::Font::Design::Rounded); }
QFont smallFont() { return DS::Font::system(10, QFont::Medium); }
QFont linkFont() { return DS::Font::system(10.5, QFont::Medium); }
}  // namespace

SidebarStorageFooter::SidebarStorageFooter(QWidget* parent)
    : QWidget(parent), orb_(new DSFluidOrbView(10, true, DS::Color::accent, this)), count_(new DSOdometerCounter(0, this)) {
  // The rows have constant heights, so only the width follows the sidebar.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  orb_->hide();
  count_->setFont(countFont());
  count_->setColor(DS::Color::accent);
  // Without tracking, move events come only while a button is held, and the link would not light
  // up on hover.
  setMouseTracking(true);
  // The sidebar's 照片库 counts groups (a RAW with its JPG is one); this count is of files.
  setToolTip(QStringLiteral("按文件计：同一张照片的 RAW 与 JPG 各算一张；侧栏的照片库按组计，一组算一张"));
  // Painted colours are looked up through current() at each paint, so a repaint is enough to pick
  // up a new appearance.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

void SidebarStorageFooter::setValues(const NativeStats& stats, bool photographyOnly, bool isAISceneRunning) {
  // Repeating a call with equal values leaves the counter, layout and painting untouched.
  if (stats == stats_ && photographyOnly == photographyOnly_ && isAISceneRunning == aiRunning_) return;
  stats_ = stats;
  photographyOnly_ = photographyOnly;
  aiRunning_ = isAISceneRunning;
  count_->setValue(stats_.totalFiles);
  orb_->setVisible(aiRunning_);
  // Comes after setValue because it reads the counter's size hint.
  relayout();
  update();
}

// At the hinted size of 200 by 112 this row starts at 24, 18 and measures 152 by 18.
QRectF SidebarStorageFooter::firstRow() const {
  const QRectF inner = cardRect().adjusted(kPad, kPad, -kPad, -kPad);
  return QRectF(inner.left(), inner.top(), inner.width(), kRow1);
}

void SidebarStorageFooter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void SidebarStorageFooter::relayout() {
  const QRectF row = firstRow();
  // The 5 is half the orb's size of 10, which centres it on the row.
  orb_->move(int(row.left()), int(std::round(row.center().y() - 5)));
  const qreal unitWidth = QFontMetricsF(smallFont()).horizontalAdvance(QStringLiteral("张"));
  const QSize hint = count_->sizeHint();
  count_->resize(hint);
  // Placed from the right, so a longer number grows towards the label and keeps its gap of 2
  // before the unit. With the row ending at 176, a unit 10 wide and a counter 40 wide, it starts
  // at 124.
  count_->move(int(std::round(row.right() - unitWidth - 2 - hint.width())), int(std::round(row.center().y() - hint.height() / 2.0)));
}

QString SidebarStorageFooter::countLabel() const {
  return photographyOnly_ ? QStringLiteral("摄影作品") : QStringLiteral("已收录照片");
}

// Row 2 as a single string. paintEvent puts the same words together in pieces, because the dot has
// a paler colour, so a change of wording belongs in both.
QString SidebarStorageFooter::usageText() const {
  QString text = QStringLiteral("占用 ") + stats_.sizeText();
  if (stats_.aiPending >= 1) text += QStringLiteral(" · 待整理 ") + QLocale().toString(stats_.aiPending);
  return text;
}

QSize SidebarStorageFooter::sizeHint() const {
  // Adds up to 111.5 and is rounded up to 112, so the last row is not squeezed.
  const qreal h = kOuterTop + kPad + kRow1 + kSpacing + kRow2 + kSpacing + 0.5 + kSpacing + kRow4 + kPad + kOuterBottom;
  return {200, int(std::ceil(h))};
}

QRectF SidebarStorageFooter::cardRect() const {
  return QRectF(rect()).adjusted(kOuterH, kOuterTop, -kOuterH, -kOuterBottom);
}

// Measured up from the card's bottom, while the other rows run down from its top; the rounding in
// sizeHint thus ends up between hairline and link. It spans the full inner width, so the gap
// between the text and the arrow is active too.
QRectF SidebarStorageFooter::folderLinkRect() const {
  const QRectF inner = cardRect().adjusted(kPad, kPad, -kPad, -kPad);
  return QRectF(inner.left(), inner.bottom() - kRow4, inner.width(), kRow4);
}

void SidebarStorageFooter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF card = cardRect();
  DSSurface::card(12, false).paint(p, card);
  const QRectF inner = card.adjusted(kPad, kPad, -kPad, -kPad);
  const QColor secondary = DS::System::secondaryLabel.current();
  const QColor tertiary = DS::System::tertiaryLabel.current();
  const QColor accent = DS::Color::accent.current();

  // Row 1: status mark and label on the left, the file count on the right.
  const QRectF row1(inner.left(), inner.top(), inner.width(), kRow1);
  // drawText with a point takes the text's baseline, not its top edge, hence the offset into the
  // row.
  const qreal baseline = row1.top() + 14;
  if (!aiRunning_) {  // while a scene refresh runs, the orb stands here
    p.setPen(Qt::NoPen);
    // The success colour means that nothing is pending; any backlog turns the dot to the accent
    // colour.
    p.setBrush(stats_.aiPending < 1 ? DS::Color::success.current() : accent);
    p.drawEllipse(QPointF(row1.left() + 3, row1.center().y()), 3, 3);
  }
  // The label moves with the mark: it starts 16 from the row's left beside the orb and 12 beside
  // the dot.
  const qreal markWidth = aiRunning_ ? 10 : 6;
  p.setFont(labelFont());
  p.setPen(secondary);
  p.drawText(QPointF(row1.left() + markWidth + 6, baseline), countLabel());

  const QString unit = QStringLiteral("张");
  p.setFont(smallFont());
  // Must be measured with the same font and text as in relayout, which keeps this width free to
  // the right of the counter.
  const qreal unitWidth = QFontMetricsF(smallFont()).horizontalAdvance(unit);
  p.drawText(QPointF(row1.right() - unitWidth, baseline), unit);

  // Row 2: space in use and the photos waiting for a scene.
  const qreal row2Top = row1.bottom() + kSpacing;
  p.setFont(smallFont());
  const QFontMetricsF small(smallFont());
  const qreal row2Base = row2Top + 10.5;
  const QString usage = QStringLiteral("占用 ") + stats_.sizeText();
  p.setPen(secondary);
  p.drawText(QPointF(inner.left(), row2Base), usage);
  if (stats_.aiPending >= 1) {
    // Each piece starts where the previous one ends plus 6, so the line adapts to the length of
    // the size text.
    qreal x = inner.left() + small.horizontalAdvance(usage) + 6;
    p.setPen(tertiary);
    p.drawText(QPointF(x, row2Base), QStringLiteral("·"));
    x += small.horizontalAdvance(QStringLiteral("·")) + 6;
    p.setPen(secondary);
    p.drawText(QPointF(x, row2Base), QStringLiteral("待整理 ") + QLocale().toString(stats_.aiPending));
  }

  // Row 3: hairline.
  const qreal hairTop = row2Top + kRow2 + kSpacing;
  p.fillRect(QRectF(inner.left(), hairTop, inner.width(), 0.5), DS::Color::hairline.current());

  // Row 4: the data-folder link.
  const QRectF link = folderLinkRect();
  QColor linkColor = linkHovered_ ? DS::System::label.current() : secondary;
  SymbolRegistry::paint(p, QRectF(link.left(), link.top() + 2, 10, 10), QStringLiteral("folder"), linkColor);
  p.setFont(linkFont());
  p.setPen(linkColor);
  p.drawText(QPointF(link.left() + 15, link.top() + 11), QStringLiteral("显示数据目录"));
  SymbolRegistry::paint(p, QRectF(link.right() - 8.5, link.top() + 3, 8.5, 8.5), QStringLiteral("arrow.up.right"),
                        ColorMix::faded(linkColor, 0.55f));
}

void SidebarStorageFooter::mousePressEvent(QMouseEvent* event) {
  // Tests the press position itself and not linkHovered_, so a press counts even when no move came
  // before it.
  if (event->button() == Qt::LeftButton && folderLinkRect().contains(event->position())) emit openDataFolderRequested();
}

void SidebarStorageFooter::mouseMoveEvent(QMouseEvent* event) {
  const bool hovered = folderLinkRect().contains(event->position());
  // Cursor and painting change only when the pointer crosses the link's edge, not on each move.
  if (hovered == linkHovered_) return;
  linkHovered_ = hovered;
  setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void SidebarStorageFooter::leaveEvent(QEvent*) {
  // Once the pointer has left, no further move arrives to clear the highlight.
  linkHovered_ = false;
  unsetCursor();
  update();
}
