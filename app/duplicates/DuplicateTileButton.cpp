#include "DuplicateTileButton.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

DuplicateTileButton::DuplicateTileButton(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  if (kind == Kind::Trash) {
    setAccessibleName(QStringLiteral("移入回收站"));
    setToolTip(kTrashToolTip);
  } else {
    setAccessibleDescription(QStringLiteral("文件夹"));
    setFont(DS::Font::system(9.8));
  }
}

void DuplicateTileButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  if (!isEnabled()) p.setOpacity(0.45);
  if (kind_ == Kind::Trash) {
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, isDown() ? 110 : 148));
    p.drawRoundedRect(r, 12, 12);
    SymbolRegistry::paint(p, r.adjusted(6, 6, -6, -6), QStringLiteral("trash"), Qt::white);
    return;
  }
  const QColor color = DS::System::secondaryLabel.resolve(dark);
  const qreal side = 11;
  SymbolRegistry::paint(p, QRectF(0, (height() - side) / 2, side, side), QStringLiteral("folder"), color);
  p.setPen(isDown() ? DS::Color::accent.resolve(dark) : color);
  p.setFont(font());
  const QRectF textRect(side + 2, 0, width() - side - 2, height());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
}
