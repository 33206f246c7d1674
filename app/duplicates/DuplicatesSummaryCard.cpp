#include "DuplicatesSummaryCard.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurface.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kTopPadding = 14;
constexpr int kCardHeight = 76;

struct Metric {
  QString title;
  QString value;
  QString unit;
  DynamicColor tint;
};

// Title over value and unit; returns the block's width.
qreal paintMetric(QPainter& p, qreal x, qreal top, const Metric& m, bool dark) {
  const QFont titleFont = DS::Font::system(10.5, QFont::Medium);
  const QFont valueFont = DS::Font::system(22, QFont::DemiBold, DS::Font::Design::Rounded);
  const QFont unitFont = DS::Font::system(11, QFont::Medium);
  p.setFont(titleFont);
  p.setPen(DS::System::secondaryLabel.resolve(dark));
  const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(m.title);
  p.drawText(QPointF(x, top + QFontMetricsF(titleFont).ascent()), m.title);
  const qreal valueTop = top + QFontMetricsF(titleFont).height() + 2;
  const qreal baseline = valueTop + QFontMetricsF(valueFont).ascent();
  p.setFont(valueFont);
  p.setPen(m.tint.resolve(dark));
  p.drawText(QPointF(x, baseline), m.value);
  qreal width = QFontMetricsF(valueFont).horizontalAdvance(m.value);
  if (!m.unit.isEmpty()) {
    p.setFont(unitFont);
    p.setPen(DS::System::secondaryLabel.resolve(dark));
    p.drawText(QPointF(x + width + 3, baseline), m.unit);
    width += 3 + QFontMetricsF(unitFont).horizontalAdvance(m.unit);
  }
  return std::max(width, titleWidth);
}

}  // namespace

DuplicatesSummaryCard::DuplicatesSummaryCard(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kTopPadding + kCardHeight);
}

QSize DuplicatesSummaryCard::sizeHint() const { return {800, kTopPadding + kCardHeight}; }

QString DuplicatesSummaryCard::reclaimableText(double reclaimableMB) {
  if (reclaimableMB >= 1024) return QString::asprintf("%.2f GB", reclaimableMB / 1024);
  return QString::asprintf("%.1f MB", reclaimableMB);
}

void DuplicatesSummaryCard::setTotals(qint64 totalGroups, double reclaimableMB, qint64 protectedFormatCount) {
  totalGroups_ = totalGroups;
  reclaimableMB_ = reclaimableMB;
  protectedFormatCount_ = protectedFormatCount;
  setAccessibleName(QStringLiteral("精确重复组 %1 组，预计可释放 %2").arg(totalGroups).arg(reclaimableText(reclaimableMB)));
  update();
}

void DuplicatesSummaryCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  const qreal width = std::min<qreal>(DS::Layout::maxContentWidth, this->width() - 2 * DS::Layout::pageH);
  const QRectF card((this->width() - width) / 2, kTopPadding, width, kCardHeight);
  const DSSurface surface = DSSurface::scrollHeroCard(16);
  surface.paintBackground(p, card);

  std::vector<Metric> metrics{
      {QStringLiteral("精确重复组"), QString::number(totalGroups_), QStringLiteral("组"), DS::Color::accent},
      {QStringLiteral("预计可释放"), reclaimableText(reclaimableMB_), QString(), DS::Color::success}};
  if (protectedFormatCount_ >= 1) {
    metrics.push_back({QStringLiteral("跨格式自动保护"), QString::number(protectedFormatCount_), QStringLiteral("组"), DS::Color::info});
  }
  qreal x = card.left() + 20;
  const qreal top = card.top() + 16;
  for (size_t i = 0; i < metrics.size(); ++i) {
    if (i > 0) {
      p.fillRect(QRectF(x, card.center().y() - 17, 0.75, 34), DS::Color::hairline.resolve(dark));
      x += 0.75 + 24;
    }
    x += paintMetric(p, x, top, metrics[i], dark) + 24;
  }

  const QFont strong = DS::Font::system(11, QFont::DemiBold);
  const QFont note = DS::Font::system(10.5);
  const QRectF notes(card.left(), card.top() + 16, card.width() - 20, card.height() - 32);
  p.setFont(strong);
  p.setPen(DS::System::label.resolve(dark));
  p.drawText(notes, Qt::AlignRight | Qt::AlignTop, QStringLiteral("所有清理仅移入系统回收站"));
  p.setFont(note);
  p.setPen(DS::System::secondaryLabel.resolve(dark));
  p.drawText(notes, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("RAW + JPG 等跨格式组已自动保护，不会误删"));
  surface.paintOverlay(p, card);
}
