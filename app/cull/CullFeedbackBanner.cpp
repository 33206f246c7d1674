/*
 * Draws a short message as a rounded capsule with a shadow, an icon and wrapped text, and works
 * out the size it needs. The widget is larger than the visible capsule by shadowMargins, which
 * both sizeFor and paintEvent apply. Measuring and drawing share the same font and paddings, so a
 * change to one side only would make the text wrap differently from its measured size. The
 * feedback has to be set before sizeFor is asked, since it measures the stored text.
 */
#include "CullFeedbackBanner.h"

#include "design/DS.h"
#include "design/DSShadowCache.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {
constexpr qreal kPadH = 13, kPadV = 8, kSymbol = 13, kSpacing = 8;
QFont textFont() { return DS::Font::system(11.5, QFont::Medium); }
}  // namespace

CullFeedbackBanner::CullFeedbackBanner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("cull.feedback"));
}

// This repaints but does not resize: a longer text needs a new sizeFor from the owner of the
// geometry.
void CullFeedbackBanner::setFeedback(const CullFeedback& feedback) {
  feedback_ = feedback;
  update();
}

QString CullFeedbackBanner::symbol(CullFeedback::Kind kind) {
  switch (kind) {
    case CullFeedback::Kind::success:
      return QStringLiteral("checkmark.circle.fill");
    case CullFeedback::Kind::warning:
      return QStringLiteral("exclamationmark.triangle.fill");
    case CullFeedback::Kind::error:
      return QStringLiteral("xmark.octagon.fill");
    case CullFeedback::Kind::info:
      break;
  }
  return QStringLiteral("info.circle.fill");
}

// Warning and info share the orange, so only their symbols tell them apart.
QColor CullFeedbackBanner::color(CullFeedback::Kind kind) {
  switch (kind) {
    case CullFeedback::Kind::success:
      return DS::Color::success.current();
    case CullFeedback::Kind::error:
      return DS::Color::danger.current();
    case CullFeedback::Kind::warning:
    case CullFeedback::Kind::info:
      break;
  }
  return DS::System::orange.current();
}

QMargins CullFeedbackBanner::shadowMargins() {
  // The shadow's blur of 12 around the capsule, lowered by 4.
  return QMargins(12, 8, 12, 16);
}

// Shadow margins, paddings, symbol and gap take 24 + 26 + 13 + 8 = 71 of the width, so a maxWidth
// of 400 leaves 329 for the text. A text that measures 100 wide gives a banner of 171. Fractions
// are rounded up, because a width cut short could force another wrap.
QSize CullFeedbackBanner::sizeFor(int maxWidth) const {
  const QMargins m = shadowMargins();
  const QFontMetricsF fm(textFont());
  // The text column keeps at least 40, so a tiny or negative maxWidth still gives a usable
  // rectangle to measure in.
  const qreal textMax = std::max<qreal>(40, maxWidth - m.left() - m.right() - 2 * kPadH - kSymbol - kSpacing);
  QRectF bounds = fm.boundingRect(QRectF(0, 0, textMax, 2 * fm.lineSpacing()), Qt::TextWordWrap, feedback_.text);
  const qreal h = std::min(bounds.height(), 2 * fm.lineSpacing());
  return QSize(int(std::ceil(bounds.width() + 2 * kPadH + kSymbol + kSpacing)) + m.left() + m.right(),
               int(std::ceil(h + 2 * kPadV)) + m.top() + m.bottom());
}

QRectF CullFeedbackBanner::textRect(const QRectF& bounds) const {
  return bounds.adjusted(kPadH + kSymbol + kSpacing, kPadV, -kPadH, -kPadV);
}

void CullFeedbackBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect().marginsRemoved(shadowMargins()));
  // The blur of 12 and the drop of 4 are the numbers behind shadowMargins; a larger shadow here
  // would be cut off at the widget's edge unless the margins grow too.
  DSShadowCache::paint(p, capsule, 10, 12, QPointF(0, 4), QColor::fromRgbF(0, 0, 0, 0.10));
  const QRectF r = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, 10, 10);
  p.fillPath(shape, DS::Color::cardFill.current());
  const QColor tint = color(feedback_.kind);
  QColor stroke = tint;
  stroke.setAlphaF(0.22f);
  p.setPen(QPen(stroke, 1));
  p.drawPath(shape);
  QRectF icon(r.left() + kPadH, r.center().y() - kSymbol / 2, kSymbol, kSymbol);
  SymbolRegistry::paint(p, icon, symbol(feedback_.kind), tint);
  p.setFont(textFont());
  p.setPen(DS::System::label.current());
  // The text gets the whole width it was measured for: the half-pixel inset of the outline
  // would make a one-line text wrap after "：" and push the file name out of the banner.
  p.drawText(textRect(capsule), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, feedback_.text);
}
