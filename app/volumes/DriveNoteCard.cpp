/*
 * Shows an icon, a title and wrapped text in one of several looks chosen by kind_, which is set at
 * construction. setTexts() stores the content and refits the height; heightForWidth() and
 * paintEvent() both wrap the text to textWidth(), so the room reserved matches the text drawn. Two
 * kinds also carry a button, whose width narrows the text. Methodology is the plain look: a small
 * symbol and text with no card behind them.
 */
#include "volumes/DriveNoteCard.h"

#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DrivePaint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
QFont titleFont(DriveNoteCard::Kind kind) {
  return DS::Font::system(kind == DriveNoteCard::Kind::EmptyDrive ? 14 : 13, QFont::DemiBold);
}
QFont textFont(DriveNoteCard::Kind kind) {
  switch (kind) {
    case DriveNoteCard::Kind::EmptyDrive:
      return DS::Font::system(11.5);
    case DriveNoteCard::Kind::Methodology:
      return DS::Font::system(10.5);
    default:
      return DS::Font::system(11);
  }
}
}  // namespace

DriveNoteCard::DriveNoteCard(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Only these two kinds get a button, so the layout code tests button_ before using it.
  if (kind_ == Kind::Callout) {
    button_ = DSPillButton::secondary(QStringLiteral("去重复照片"), this, 28);
  } else if (kind_ == Kind::LoadError) {
    button_ = DSPillButton::secondary(QStringLiteral("重试"), this, 28);
  }
}

void DriveNoteCard::setTexts(const QString& icon, const QString& title, const QString& text) {
  icon_ = icon;
  title_ = title;
  text_ = text;
  // A new text can wrap to a different number of lines, so the height is fitted at once; 760
  // stands in while the width is 0.
  setFixedHeight(heightForWidth(width() > 0 ? width() : 760));
  update();
}

qreal DriveNoteCard::textLeft() const {
  // Each sum is the artwork's width plus the gaps around it: a callout's text starts at 16 + 44 +
  // 15 = 75.
  switch (kind_) {
    case Kind::EmptyDrive:
      return 18 + 150 + 20;
    case Kind::Callout:
      return 16 + 44 + 15;
    case Kind::Methodology:
      return 11 + 9;
    default:
      return 18 + 21 + 12;
  }
}

qreal DriveNoteCard::textWidth(qreal width) const {
  // A button 80 wide reserves 112 pixels, so a 760-wide LoadError card has 760 - 51 - 112 = 597
  // for text. The floor of 60 keeps the width positive in a very narrow widget.
  const qreal right = button_ ? button_->sizeHint().width() + 32 : 18;
  return std::max<qreal>(60, width - textLeft() - right);
}

int DriveNoteCard::heightForWidth(int width) const {
  const QFontMetricsF metrics(textFont(kind_));
  const qreal text = metrics.boundingRect(QRectF(0, 0, textWidth(width), 2000), Qt::TextWordWrap, text_).height();
  if (kind_ == Kind::Methodology) return static_cast<int>(std::ceil(2 + text));
  const qreal title = DS::Font::lineHeight(titleFont(kind_));
  const qreal column = title + (kind_ == Kind::EmptyDrive ? 5 : 3) + text;
  // The artwork sets a minimum: 74 for the strip of EmptyDrive and 44 for the tile of Callout. A
  // callout with little text is thus 44 + 2 * 16 + 6 = 82 pixels high.
  const qreal inner = kind_ == Kind::EmptyDrive ? std::max<qreal>(74, column) : std::max<qreal>(44, column);
  const qreal padding = kind_ == Kind::Callout ? 16 : 18;
  return static_cast<int>(std::ceil(inner + 2 * padding)) + 6;
}

void DriveNoteCard::resizeEvent(QResizeEvent*) {
  const int h = heightForWidth(width());
  // Setting the height can resize the widget again, so it is done only when the height differs.
  if (h != height()) setFixedHeight(h);
  if (button_) {
    const QSize size = button_->sizeHint();
    // The 6 pixels outside the card, 1 above and 5 below, are left out of the height used for
    // centring.
    button_->setGeometry(width() - 18 - size.width(), (height() - 6 - size.height()) / 2, size.width(), size.height());
  }
}

void DriveNoteCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto [primary, secondary, tertiary, orange] = DrivePaint::ink();
  const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -5);

  if (kind_ == Kind::Methodology) {
    SymbolRegistry::paint(p, QRectF(0, 2, 11, 11), QStringLiteral("info.circle"), tertiary);
    p.setFont(textFont(kind_));
    p.setPen(tertiary);
    p.drawText(QRectF(textLeft(), 0, textWidth(width()), height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
    return;
  }
  // Filled only for the kinds with a card surface, because its overlay has to wait until the
  // content is painted.
  std::optional<DSSurface> surface;
  if (kind_ == Kind::EmptyDrive || kind_ == Kind::LoadError) {
    surface = DSSurface::card(DS::Radius::card, false);
    surface->paintBackground(p, card);
  } else if (kind_ == Kind::GapEmpty) {
    QColor fill = primary;
    fill.setAlphaF(0.035);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(card, 15, 15);
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(DrivePaint::color(DS::Color::accentAmbient));
    p.drawRoundedRect(card, DS::Radius::card, DS::Radius::card);
    DSSurface::strokeInside(p, card, DS::Radius::card, DrivePaint::color(DS::Color::accentBorder), 0.8);
  }

  const qreal mid = card.center().y();
  if (kind_ == Kind::EmptyDrive) {
    const QRectF strip(card.left() + 18, mid - 37, 150, 74);
    QColor fill = primary;
    fill.setAlphaF(0.04);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(strip, 15, 15);
    // Measured from cx, the laptop covers -48 to -24, the arrows -6 to 6 and the drive 18 to 46.
    const qreal cx = strip.center().x();
    SymbolRegistry::paint(p, QRectF(cx - 12 - 12 - 24, mid - 12, 24, 24), QStringLiteral("laptopcomputer"), secondary);
    SymbolRegistry::paint(p, QRectF(cx - 6, mid - 6, 12, 12), QStringLiteral("arrow.left.arrow.right"), tertiary);
    SymbolRegistry::paint(p, QRectF(cx + 12 + 6, mid - 14, 28, 28), QStringLiteral("externaldrive"), orange);
  } else if (kind_ == Kind::Callout) {
    const QRectF tile(card.left() + 16, mid - 22, 44, 44);
    QColor fill = orange;
    fill.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, 11, 11);
    // Insets of 11 leave a 22-pixel symbol in the 44-pixel tile.
    SymbolRegistry::paint(p, tile.adjusted(11, 11, -11, -11), icon_, orange);
  } else {
    SymbolRegistry::paint(p, QRectF(card.left() + 18, mid - 10.5, 21, 21), icon_,
                          kind_ == Kind::LoadError ? secondary : orange);
  }

  const QFont tf = titleFont(kind_);
  const QFont xf = textFont(kind_);
  const qreal w = textWidth(width());
  // Measured with the same width and font as in heightForWidth(), so the lines break in the same
  // places.
  const qreal textHeight = QFontMetricsF(xf).boundingRect(QRectF(0, 0, w, 2000), Qt::TextWordWrap, text_).height();
  const qreal column = DS::Font::lineHeight(tf) + 3 + textHeight;
  // Title, gap and text are centred as one block on the card's middle, so a short text lines up
  // with the artwork.
  qreal y = mid - column / 2;
  DrivePaint::line(p, QRectF(textLeft(), y, w, DS::Font::lineHeight(tf)), tf, primary, title_);
  y += DS::Font::lineHeight(tf) + 3;
  p.setFont(xf);
  p.setPen(secondary);
  p.drawText(QRectF(textLeft(), y, w, textHeight + 2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
  if (surface) surface->paintOverlay(p, card);
}
