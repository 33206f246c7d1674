#include "SettingsKeyCap.h"

#include "design/DS.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
QFont capFont() { return DS::Font::system(11, QFont::DemiBold, DS::Font::Design::Monospaced); }
}  // namespace

SettingsKeyCap::SettingsKeyCap(const QString& key, bool recording, QWidget* parent)
    : QAbstractButton(parent), recording_(recording) {
  setText(recording ? QStringLiteral("按下新键") : key);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setToolTip(recording ? QStringLiteral("按下新的单个字母或数字，Esc 取消") : QStringLiteral("点击后按下新的快捷键"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsKeyCap::sizeHint() const {
  const qreal w = std::max(54.0, QFontMetricsF(capFont()).horizontalAdvance(text()) + 14);
  return {int(std::ceil(w)), 24};
}

void SettingsKeyCap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QColor orange = DS::System::orange.current();
  QColor fill = recording_ ? orange : DS::Color::controlFill.current();
  if (recording_) fill.setAlphaF(0.14);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, 6, 6);
  QColor border = recording_ ? orange : DS::Color::hairline.current();
  if (recording_) border.setAlphaF(0.8);
  DSSurface::strokeInside(p, r, 6, border, recording_ ? 1.2 : 0.7);
  p.setFont(capFont());
  p.setPen(recording_ ? orange : DS::System::label.current());
  p.drawText(r, Qt::AlignCenter, text());
}
