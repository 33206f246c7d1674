/*
 * Sizes and paints the button by hand in place of the style's drawing. sizeHint and paintEvent
 * share the constants and titleFont(), so a change to either moves both the room asked for and the
 * place where symbol and title land. The enter and leave events keep hovered_ and ask for a
 * repaint.
 */
#include "NativeToolbarButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kHeight = 28;
constexpr qreal kSymbol = 15;
constexpr qreal kPadding = 9;
constexpr qreal kGap = 5;
QFont titleFont() { return DS::Font::system(12, QFont::Medium); }
}  // namespace

NativeToolbarButton::NativeToolbarButton(const QString& symbol, const QString& title, QWidget* parent)
    : QToolButton(parent), symbol_(symbol) {
  setText(title);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

QSize NativeToolbarButton::sizeHint() const {
  // A symbol alone takes 2 × 9 + 15 = 33. A title 24.3 wide adds 5 + 24.3, and 62.3 is rounded up
  // to 63 so that the text is not cut short.
  qreal width = 2 * kPadding + kSymbol;
  if (!text().isEmpty()) width += kGap + QFontMetricsF(titleFont()).horizontalAdvance(text());
  return QSize(int(std::ceil(width)), int(kHeight));
}

void NativeToolbarButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QToolButton::enterEvent(event);
}

void NativeToolbarButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QToolButton::leaveEvent(event);
}

void NativeToolbarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the 1 px outline on pixel centres. A taller widget keeps the capsule
  // centred: at height 40, 6.5 comes off top and bottom and 27 remains.
  const QRectF capsule = QRectF(rect()).adjusted(0.5, (height() - kHeight) / 2 + 0.5, -0.5, -(height() - kHeight) / 2 - 0.5);
  if (hovered_ || isDown()) {
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    p.fillPath(path, isDown() ? DS::Color::hairline.current() : DS::Color::subtleFill.current());
    p.setPen(QPen(DS::Color::hairline.current(), 1));
    p.drawPath(path);
  }
  const QColor ink = isEnabled() ? DS::System::label.current() : DS::System::tertiaryLabel.current();
  qreal x = kPadding;
  SymbolRegistry::paint(p, QRectF(x, capsule.center().y() - kSymbol / 2, kSymbol, kSymbol), symbol_, ink);
  if (text().isEmpty()) return;
  x += kSymbol + kGap;
  const QFont font = titleFont();
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QPointF(x, DS::Font::baselineCentredOn(font, capsule.center().y())), text());
}
