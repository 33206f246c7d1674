#include "DuplicatesSubModeButton.h"

#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal kSegmentHeight = 28;
constexpr qreal kHintHeight = 27;

QFont titleFont(bool current) { return DS::Font::system(11.5, current ? QFont::DemiBold : QFont::Medium); }
QFont countFont() { return DS::Font::system(10, QFont::DemiBold, DS::Font::Design::Monospaced); }
QFont hintFont() { return DS::Font::system(11, QFont::Medium); }

}  // namespace

DuplicatesSubModeButton::DuplicatesSubModeButton(Kind kind, QString symbol, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), symbol_(std::move(symbol)) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  amount_ = new DSSpringValue(DSAnimation::spring(0.18, 0.85), [this] { update(); }, this);
}

void DuplicatesSubModeButton::setContent(const QString& title, qint64 count) {
  if (title == title_ && count == count_) return;
  title_ = title;
  count_ = count;
  setAccessibleName(kind_ == Kind::segment && count >= 1 ? QStringLiteral("%1 %2").arg(title).arg(count) : title);
  updateGeometry();
  update();
}

void DuplicatesSubModeButton::setCurrent(bool current, bool animated) {
  if (current == current_ && amount_->target() == (current ? 1 : 0)) return;
  current_ = current;
  setAccessibleDescription(current ? QStringLiteral("当前") : QString());
  amount_->setTarget(current ? 1 : 0, animated);
  updateGeometry();
}

qreal DuplicatesSubModeButton::currentAmount() const { return amount_->value(); }

QSize DuplicatesSubModeButton::sizeHint() const {
  if (kind_ == Kind::hint) {
    const qreal text = QFontMetricsF(hintFont()).horizontalAdvance(title_);
    return {int(std::ceil(11 + 11 + 5 + text + 5 + 9 + 11)), int(kHintHeight)};
  }
  const qreal title = QFontMetricsF(titleFont(current_)).horizontalAdvance(title_);
  const qreal badge = count_ >= 1 ? 5 + QFontMetricsF(countFont()).horizontalAdvance(QString::number(count_)) + 12 : 0;
  return {int(std::ceil(12 + 11 + 5 + title + badge + 12)), int(kSegmentHeight)};
}

void DuplicatesSubModeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  if (isDown()) p.setOpacity(0.8);
  if (kind_ == Kind::hint) {
    paintHint(p, dark);
  } else {
    paintSegment(p, dark);
  }
}

void DuplicatesSubModeButton::paintSegment(QPainter& p, bool dark) {
  const qreal f = std::clamp(amount_->value(), 0.0, 1.0);
  const QRectF segment = QRectF(rect());
  const qreal r = segment.height() / 2;
  if (f > 0.001) {
    p.save();
    p.setOpacity(p.opacity() * f);
    QPainterPath capsule;
    capsule.addRoundedRect(segment, r, r);
    p.fillPath(capsule, DS::Color::cardFill.resolve(dark));
    DSSurface::strokeInside(p, segment, r, DS::Color::accentBorder.resolve(dark), 0.7);
    p.restore();
  }
  const QColor accent = DS::Color::accent.resolve(dark);
  const QColor fg = ColorMix::mix(DS::System::secondaryLabel.resolve(dark), accent, f);
  qreal x = 12;
  SymbolRegistry::paint(p, QRectF(x, segment.center().y() - 5.5, 11, 11), symbol_, fg);
  x += 11 + 5;
  const QFont font = titleFont(current_);
  const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(title_);
  p.setFont(font);
  p.setPen(fg);
  p.drawText(QRectF(x, 0, titleWidth + 1, segment.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
  x += titleWidth + 5;
  if (count_ >= 1) {
    const QString text = QString::number(count_);
    const QRectF badge(x, segment.center().y() - 8, QFontMetricsF(countFont()).horizontalAdvance(text) + 12, 16);
    QPainterPath pill;
    pill.addRoundedRect(badge, 8, 8);
    QColor on = accent;
    on.setAlphaF(0.16f);
    QColor off = DS::System::label.resolve(dark);
    off.setAlphaF(0.06f);
    p.fillPath(pill, ColorMix::mix(off, on, f));
    p.setFont(countFont());
    p.drawText(badge, Qt::AlignCenter, text);
  }
}

void DuplicatesSubModeButton::paintHint(QPainter& p, bool dark) {
  const QRectF hint = QRectF(rect());
  const qreal r = hint.height() / 2;
  QPainterPath capsule;
  capsule.addRoundedRect(hint, r, r);
  p.fillPath(capsule, DS::Color::accentSoft.resolve(dark));
  DSSurface::strokeInside(p, hint, r, DS::Color::accentBorder.resolve(dark), 0.65);
  const QColor accent = DS::Color::accent.resolve(dark);
  qreal x = 11;
  SymbolRegistry::paint(p, QRectF(x, hint.center().y() - 5.5, 11, 11), symbol_, accent);
  x += 11 + 5;
  p.setFont(hintFont());
  p.setPen(accent);
  const qreal textWidth = QFontMetricsF(hintFont()).horizontalAdvance(title_);
  p.drawText(QRectF(x, 0, textWidth + 1, hint.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
  x += textWidth + 5;
  SymbolRegistry::paint(p, QRectF(x, hint.center().y() - 4.5, 9, 9), QStringLiteral("chevron.right"), accent);
}
