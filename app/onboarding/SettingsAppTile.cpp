/*
 * Paints an application as a fixed rounded square. The icon is looked up once at construction and
 * kept, so repainting needs no lookup.
 */
#include "SettingsAppTile.h"

#include "design/DS.h"
#include "launcher/LauncherAppIcon.h"

#include <QPainter>
#include <QPainterPath>

SettingsAppTile::SettingsAppTile(const NativeLauncherApp& app, int side, QWidget* parent)
    : QWidget(parent), app_(app), side_(side) {
  setFixedSize(side, side);
  setToolTip(app.name);
  // A failed lookup becomes a null icon, which paintEvent takes as the sign to draw the coloured
  // label instead.
  icon_ = LauncherAppIcon::of(app).value_or(QIcon());
}

void SettingsAppTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  if (!icon_.isNull()) {
    QPainterPath clip;
    // The clip rounds off the icon's own corners; a 50 px tile gets a radius of 12.
    clip.addRoundedRect(r, 0.24 * side_, 0.24 * side_);
    p.setClipPath(clip);
    icon_.paint(&p, rect());
    return;
  }
  // No icon: the application's colour with its short label.
  p.setPen(Qt::NoPen);
  p.setBrush(app_.color());
  p.drawRoundedRect(r, 0.24 * side_, 0.24 * side_);
  p.setPen(Qt::white);
  p.setFont(DS::Font::system(side_ * 0.36, QFont::DemiBold));
  p.drawText(r, Qt::AlignCenter, app_.abbr);
}
