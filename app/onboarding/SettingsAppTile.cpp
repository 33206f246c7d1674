#include "SettingsAppTile.h"

#include "design/DS.h"

#include <QPainter>

SettingsAppTile::SettingsAppTile(const NativeLauncherApp& app, int side, QWidget* parent)
    : QWidget(parent), app_(app), side_(side) {
  setFixedSize(side, side);
  setToolTip(app.name);
}

void SettingsAppTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  p.setPen(Qt::NoPen);
  p.setBrush(app_.color());
  p.drawRoundedRect(r, 0.24 * side_, 0.24 * side_);
  p.setPen(Qt::white);
  p.setFont(DS::Font::system(side_ * 0.36, QFont::DemiBold));
  p.drawText(r, Qt::AlignCenter, app_.abbr);
}
