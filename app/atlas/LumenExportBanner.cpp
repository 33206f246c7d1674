/*
 * Shows one line of text on a capsule driven by a single spring value. setText() aims the spring
 * at 1 or 0, its callback repaints and updates the widget's visibility, and paintEvent() derives
 * both opacity and height from the value.
 */
#include "LumenExportBanner.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAnimation.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QFont bannerFont() { return DS::Font::system(12, QFont::DemiBold); }

}  // namespace

LumenExportBanner::LumenExportBanner(QWidget* parent)
    : QWidget(parent), presence_(new DSSpringValue(DSAnimation::spring(0.34, 0.84), [this] {
        update();
        // showing_ keeps the widget visible while the value is still near 0 on the way in; the
        // value does so on the way out.
        setVisible(presence_->value() > 0.001 || showing_);
      }, this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void LumenExportBanner::setText(const QString& text) {
  showing_ = !text.isEmpty();
  if (showing_) text_ = text;
  if (showing_) show();
  presence_->setTarget(showing_ ? 1 : 0);
  update();
}

QSize LumenExportBanner::capsuleSize() const {
  const qreal textW = QFontMetricsF(bannerFont()).horizontalAdvance(text_);
  // Inset 16, seal 14, gap 8, text, inset 16: a text 100 wide needs 154. paintEvent() places its
  // parts with the same numbers.
  return {static_cast<int>(std::ceil(16 + 14 + 8 + textW + 16)), static_cast<int>(std::ceil(DS::Font::lineHeight(bannerFont()) + 20))};
}

void LumenExportBanner::paintEvent(QPaintEvent*) {
  // A spring can overshoot, and opacity and position must stay within their ends.
  const qreal shown = std::clamp<qreal>(presence_->value(), 0, 1);
  if (shown <= 0.001) return;
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  p.setOpacity(shown);
  const bool dark = Appearance::shared().isDark();
  const QSizeF size = capsuleSize();
  // Slides up from below the window's bottom edge.
  const qreal rest = height() - 22 - size.height();
  // At 0 the capsule's top is on the bottom edge: for a height of 600 and a capsule of 36, rest is
  // 542 and y is 542 + 58 = 600.
  const qreal y = rest + (1 - shown) * (size.height() + 22);
  const QRectF capsule((width() - size.width()) / 2, y, size.width(), size.height());
  DSSurface::glassCapsule(DS::Color::success.withOpacity(0.14), false).paint(p, capsule);
  const QColor success = DS::Color::success.resolve(dark);
  SymbolRegistry::paint(p, QRectF(capsule.left() + 16, capsule.center().y() - 7, 14, 14), QStringLiteral("checkmark.seal.fill"), success);
  p.setFont(bannerFont());
  p.setPen(DS::System::label.resolve(dark));
  p.drawText(QRectF(capsule.left() + 16 + 14 + 8, capsule.top(), capsule.width() - 16 - 14 - 8 - 16, capsule.height()),
             Qt::AlignLeft | Qt::AlignVCenter, text_);
}
