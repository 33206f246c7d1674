/*
 * Shows one status line that slides and fades under the control of a single spring value between 0
 * and 1. setMessage() only moves the spring's target; the spring's callback repaints and, once a
 * departure has settled, hides the widget. The height follows the wrapped text, and textRect()
 * gives measuring and painting the same text width.
 */
#include "MapGPSStatusBanner.h"

#include "design/ColorMix.h"
#include "design/DS.h"
#include "design/DSSpringValue.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace {
constexpr qreal kPaddingH = 12;
constexpr qreal kPaddingV = 9;
constexpr qreal kSymbol = 11.5;
constexpr qreal kSpacing = 7;
constexpr qreal kSlide = 10;  // how far above its place it starts and ends

QFont messageFont() { return DS::Font::system(11, QFont::Medium); }
}  // namespace

MapGPSStatusBanner::MapGPSStatusBanner(QWidget* parent)
    : QWidget(parent), shown_(new DSSpringValue(DSAnimation::spring(0.3, 0.85), [this] {
        update();
        // The target is checked as well as the value: a banner that is just coming in also stands
        // near 0 and must not be hidden.
        if (shown_ && shown_->value() <= 0.001 && shown_->target() == 0) hide();
      }, this)) {
  setObjectName(QStringLiteral("map.gps.status"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  hide();
}

// The wording alone decides the look, so a message such as "系统相册写入失败" turns red by its "失败".
// Rewording messages elsewhere can change their colour here.
bool MapGPSStatusBanner::isError(const QString& message) {
  return message.contains(QStringLiteral("失败")) || message.contains(QStringLiteral("请先")) ||
         message.contains(QStringLiteral("未授予"));
}

void MapGPSStatusBanner::setMessage(const QString& message) {
  if (message.isEmpty()) {
    // The last message stays on show while the banner leaves.
    if (isVisible()) shown_->setTarget(0);
    return;
  }
  message_ = message;
  setAccessibleName(message);
  updateGeometry();
  if (!isVisible()) {
    // A hidden banner starts its entrance from 0. One still on show keeps its current value, so a
    // new message replaces the text without a second entrance.
    shown_->setTarget(0, false);
    show();
  }
  shown_->setTarget(1);
  update();
}

QRectF MapGPSStatusBanner::textRect(qreal width) const {
  // At a width of 300 the text starts at 12 + 11.5 + 7 = 30.5 and is 257.5 wide. The height is
  // left at 0 for the caller to fill in.
  const qreal left = kPaddingH + kSymbol + kSpacing;
  return QRectF(left, kPaddingV, std::max(10.0, width - left - kPaddingH), 0);
}

int MapGPSStatusBanner::heightForWidth(int width) const {
  const QRectF r = textRect(width);
  const QRectF used = QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, r.width(), 10000), Qt::TextWordWrap, message_);
  return int(std::ceil(std::max(used.height(), DS::Font::lineHeight(messageFont())) + 2 * kPaddingV));
}

QSize MapGPSStatusBanner::sizeHint() const { return {300, heightForWidth(300)}; }

void MapGPSStatusBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = std::clamp(shown_->value(), 0.0, 1.0);
  p.setOpacity(t);
  // At t = 0.5 the banner is half opaque and sits 5 above its place.
  p.translate(0, -(1 - t) * kSlide);
  const bool error = isError(message_);
  const QColor ink = (error ? DS::Color::danger : DS::Color::success).current();
  const QRectF box(0, 0, width(), height());
  p.setPen(Qt::NoPen);
  p.setBrush(ColorMix::withAlpha(ink, error ? 0.11 : 0.12));
  p.drawRoundedRect(box, 12, 12);
  const QFont font = messageFont();
  // The symbol is centred on the first line of text, so it stays at the top when the message
  // wraps.
  const qreal firstLine = kPaddingV + DS::Font::lineHeight(font) / 2;
  SymbolRegistry::paint(p, QRectF(kPaddingH, firstLine - kSymbol / 2, kSymbol, kSymbol),
                        error ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("checkmark.circle.fill"), ink);
  QRectF text = textRect(width());
  text.setBottom(height() - kPaddingV);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, message_);
}
