/*
 * Paints the round button by hand at each paint, so the enabled state picks the tones without
 * stored state.
 */
#include "PreviewNavButton.h"

#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

PreviewNavButton::PreviewNavButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
  setFocusPolicy(Qt::NoFocus);
  setToolTip(help);
  setFixedSize(kSide, kSide);
  setCursor(Qt::PointingHandCursor);
}

void PreviewNavButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  DSSurface::glassCircle(DynamicColor::fixed(QColor(0, 0, 0, int(0.32 * 255))), isEnabled()).paint(p, rect());
  const QColor ink(255, 255, 255, int((isEnabled() ? 0.94 : 0.28) * 255));
  // Insets of 11 on each side of the 36 square leave a 14 by 14 box for the symbol.
  SymbolRegistry::paint(p, QRectF(rect()).adjusted(11, 11, -11, -11), symbol_, ink);
}
