#include "AppWheelTheme.h"

#include "design/Appearance.h"

namespace {

QColor white(float alpha) { return QColor::fromRgbF(1, 1, 1, alpha); }
QColor black(float alpha) { return QColor::fromRgbF(0, 0, 0, alpha); }
QColor ink(float alpha) { return QColor::fromRgbF(0.2f, 0.19f, 0.17f, alpha); }

}  // namespace

AppWheelTheme AppWheelTheme::system() { return AppWheelTheme(Appearance::shared().isDark() ? Variant::dark : Variant::light); }

QColor AppWheelTheme::panelBackground() const {
  return pick(QColor::fromRgbF(0.955f, 0.945f, 0.925f), QColor::fromRgbF(0.045f, 0.05f, 0.062f));
}
QColor AppWheelTheme::panelBorder() const { return pick(black(0.13f), white(0.15f)); }
QColor AppWheelTheme::sheenTop() const { return pick(white(0.7f), white(0.085f)); }
QColor AppWheelTheme::sheenBottom() const { return pick(black(0.035f), black(0.12f)); }
QColor AppWheelTheme::filename() const { return pick(ink(1), white(0.72f)); }
QColor AppWheelTheme::wellFill() const { return pick(black(0.035f), white(0.05f)); }
QColor AppWheelTheme::wellBorder() const { return pick(black(0.09f), white(0.11f)); }
QColor AppWheelTheme::divider() const { return pick(black(0.1f), white(0.12f)); }
QColor AppWheelTheme::actionText() const { return pick(ink(0.78f), white(0.78f)); }
QColor AppWheelTheme::actionHover() const { return pick(black(0.055f), white(0.075f)); }
QColor AppWheelTheme::moreFill() const { return pick(black(0.045f), white(0.1f)); }
QColor AppWheelTheme::moreBorder() const { return pick(black(0.13f), white(0.24f)); }
QColor AppWheelTheme::moreTint() const { return pick(black(0.66f), white(0.82f)); }
QColor AppWheelTheme::shadow() const { return pick(black(0.2f), black(0.34f)); }
QColor AppWheelTheme::veilTint() const { return pick(black(0.1f), black(0.2f)); }
QColor AppWheelTheme::veilBlur() const { return Qt::transparent; }
