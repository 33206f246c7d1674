#include "DS.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace DS {
namespace Font {

namespace {
qreal logicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchY() : 96.0;
}
}  // namespace

QFont system(qreal pixels, QFont::Weight weight, Design design) {
  QFont font(design == Design::Monospaced ? QStringLiteral("Noto Sans Mono CJK SC") : QStringLiteral("Noto Sans CJK SC"));
  if (design == Design::Monospaced) font.setStyleHint(QFont::Monospace);
  // Point sizes on this platform scale with the logical dpi; convert so the em box is
  // exactly `pixels` logical pixels, as on the original platform.
  font.setPointSizeF(pixels * 72.0 / logicalDpi());
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont tracked(QFont font, qreal pixels) {
  font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
  return font;
}

qreal em(const QFont& font) {
  return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * logicalDpi() / 72.0;
}

qreal lineHeight(const QFont& font) { return std::ceil(em(font) * 1.2); }

// Ideographs sit on an em box 0.88 em above the baseline; Latin capitals reach 0.73 em.
// Centring both puts the baseline 0.37 em below the centre line.
qreal baselineCentredOn(const QFont& font, qreal centreY) { return centreY + em(font) * 0.37; }

QFont pageTitle() { return system(18, QFont::DemiBold); }
QFont pageSubtitle() { return system(11.5); }
QFont heroTitle() { return system(26, QFont::DemiBold, Design::Rounded); }
QFont heroMetric() { return system(28, QFont::DemiBold, Design::Rounded); }
QFont sectionTitle() { return system(15, QFont::DemiBold); }
QFont cardTitle() { return system(13, QFont::DemiBold); }
QFont body() { return system(12); }
QFont caption() { return system(11); }
QFont micro() { return system(10, QFont::Medium); }
QFont mono() { return system(10.5, QFont::Medium, Design::Monospaced); }

}  // namespace Font

namespace Motion {
DSAnimation snappy() { return DSAnimation::spring(0.22, 0.85); }
DSAnimation gentle() { return DSAnimation::easeOut(0.32); }
}  // namespace Motion

}  // namespace DS
