/*
 * Shows exposure statistics as a small histogram with two lines of text beside it. setStats stores
 * the optional value and asks for a repaint; paintEvent then takes the bar heights from barHeights
 * and places the text after the histogram box. Without statistics just the background and top
 * hairline are drawn, at the same fixed height.
 */
#include "BurstExposureAssistBar.h"

#include "design/DS.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kBinWidth = 2.5;
constexpr qreal kBinSpacing = 1;
constexpr qreal kHistogramHeight = 26;
constexpr qreal kHistogramPad = 8;
constexpr qreal kPadH = 16;
constexpr qreal kPadV = 7;
constexpr qreal kSpacing = 14;
}  // namespace

BurstExposureAssistBar::BurstExposureAssistBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(int(kHistogramHeight + kPadV * 2));
}

void BurstExposureAssistBar::setStats(const std::optional<BurstPreviewExposureStats>& stats) {
  // Equal statistics cause no repaint.
  if (stats == stats_) return;
  stats_ = stats;
  update();
}

QList<qreal> BurstExposureAssistBar::barHeights() const {
  QList<qreal> out;
  if (!stats_) return out;
  // A bin of 0.5 becomes 12 high, and 0.05 would be 1.2 but is raised to 2, so even empty bins
  // stay visible. A full bin of 1 gives 24, which fits the 26 high box.
  for (double bin : stats_->lumaBins) out << std::max(bin * 24, 2.0);
  return out;
}

QSize BurstExposureAssistBar::sizeHint() const { return {600, int(kHistogramHeight + kPadV * 2)}; }

void BurstExposureAssistBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), DS::Color::barSurface.current());
  p.fillRect(QRectF(0, 0, width(), 0.75), DS::Color::hairline.current());
  if (!stats_) return;

  const QList<qreal> heights = barHeights();
  // Gaps lie between bars, hence one fewer than the bars; 64 bins take 16 + 160 + 63 = 239. The
  // max keeps an empty list from yielding a negative gap count.
  const qreal histogramWidth = kHistogramPad * 2 + heights.size() * kBinWidth + std::max(0, int(heights.size()) - 1) * kBinSpacing;
  const QRectF box(kPadH, kPadV, histogramWidth, kHistogramHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(DS::Color::subtleFill.current());
  p.drawRoundedRect(box, 7, 7);
  QColor bar = DS::Color::accent.current();
  bar.setAlphaF(0.78);
  p.setBrush(bar);
  qreal x = box.left() + kHistogramPad;
  // Bars grow upwards from the box's bottom edge.
  for (qreal h : heights) {
    p.drawRoundedRect(QRectF(x, box.bottom() - h, kBinWidth, h), kBinWidth / 2, kBinWidth / 2);
    x += kBinWidth + kBinSpacing;
  }

  const qreal textX = box.right() + kSpacing;
  const QFont title = DS::Font::system(10.5, QFont::DemiBold);
  const QFont detail = DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced);
  const qreal textWidth = width() - textX - kPadH;
  p.setFont(title);
  p.setPen(DS::System::label.current());
  p.drawText(QRectF(textX, box.top() - 1, textWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(stats_->sourceDisclosure, Qt::ElideRight, textWidth));
  p.setFont(detail);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(textX, box.top() + 14, textWidth, 13), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(detail).elidedText(stats_->clippingText(), Qt::ElideRight, textWidth));
}
