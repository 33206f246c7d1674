/*
 * Paints the backup overview: a text column with four metrics and, while a check runs, a progress
 * row, beside a ring for the matched share. setState() stores the counts and sets targets on two
 * animated values; ratio_ repaints as it moves and row_ refits the height, so the card grows and
 * shrinks with the row. heightForWidth() and paintEvent() add up the same line heights and gaps
 * separately and must be changed together.
 */
#include "volumes/DriveHealthCard.h"

#include "design/DS.h"
#include "design/DSSpringValue.h"
#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"
#include "volumes/DriveFormat.h"
#include "volumes/DrivePaint.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kPadding = 24;
constexpr qreal kRing = 138;
const QString kParagraph =
    QStringLiteral("按索引中的内容哈希匹配本机和外接盘照片。连接状态按索引路径当前所在的挂载点统计。");

// A 600-pixel card leaves 600 - 48 - 138 - 10 - 30 = 374 for the text; at 900 the 674 left is cut
// to 520.
qreal textColumnWidth(qreal cardWidth) { return std::min<qreal>(520, cardWidth - 2 * kPadding - kRing - 10 - 30); }

}  // namespace

DriveHealthCard::DriveHealthCard(QWidget* parent)
    : QWidget(parent),
      ratio_(new DSSpringValue(DSAnimation::easeOut(0.6), [this] { update(); }, this)),
      row_(new DSSpringValue(DSAnimation::easeOut(0.25), [this] { fitHeight(); }, this)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void DriveHealthCard::setState(const State& state) {
  const bool first = !shown_;
  shown_ = true;
  state_ = state;
  // The arc eases to a new share; the first overview shows at once.
  const double ratio = state_.summary.connectedIndexMatchRatio();
  // The target is compared, not the value on show, so repeated states with the same ratio don't
  // set it again during a running ease.
  if (first || ratio != ratio_->target()) ratio_->setTarget(ratio, !first);
  // Only a running check writes these, so the state that ends it can't blank the row in the middle
  // of its fade.
  if (state_.verifying) {
    rowProgress_ = state_.verifyProgress;
    rowMessage_ = state_.verifyMessage;
  }
  row_->setTarget(state_.verifying ? 1 : 0, !first);
  // Needed even when no animation starts: new counts or a new message still have to be repainted,
  // which fitHeight() does.
  fitHeight();
}

double DriveHealthCard::shownRatio() const { return ratio_->value(); }
qreal DriveHealthCard::verifyRowShown() const { return row_->value(); }

void DriveHealthCard::fitHeight() {
  // A width of 0 would leave the paragraph no room to wrap in, so the 900 of sizeHint() stands in.
  setFixedHeight(heightForWidth(width() > 0 ? width() : 900));
  update();
}

QString DriveHealthCard::percentText(double ratio) {
  // Rounds to the nearest whole percent: 0.996 gives 99.6 and reads "100%".
  return QString::number(static_cast<qint64>(std::round(ratio * 100))) + QLatin1Char('%');
}

std::vector<std::pair<QString, QString>> DriveHealthCard::metrics() const {
  const DriveSummary& s = state_.summary;
  // paintEvent() pairs these by index with its four tints, so a change in their order or number
  // has to be made there as well.
  return {{QStringLiteral("已连接"), QString::number(s.mountedVolumes) + QStringLiteral(" 块")},
          {QStringLiteral("无外盘匹配"), DriveFormat::grouped(s.localOnlyGroups)},
          {QStringLiteral("仅离线匹配"), DriveFormat::grouped(s.historyOnlyMatchGroups.value_or(0))},
          {QStringLiteral("已连接路径匹配"), DriveFormat::grouped(s.connectedIndexMatchGroups.value_or(0))}};
}

QString DriveHealthCard::ringText() const {
  if (state_.summary.mountedVolumes == 0) return QStringLiteral("等待外接硬盘");
  // This takes the summary's ratio rather than shownRatio(), so the figure is already final while
  // the arc still moves.
  return percentText(state_.summary.connectedIndexMatchRatio());
}

qreal DriveHealthCard::paragraphHeight(qreal width) const {
  const QFontMetricsF metrics(DS::Font::body());
  return metrics.boundingRect(QRectF(0, 0, textColumnWidth(width), 1000), Qt::TextWordWrap, kParagraph).height();
}

int DriveHealthCard::heightForWidth(int width) const {
  // Caption, title, paragraph and metrics with their gaps; the verification row adds 25 pixels
  // scaled by row_, so 12.5 halfway through the fade. The ring sets a floor for the card of 48 +
  // 138 + 6 = 192 pixels.
  const qreal text = 19 + 9 + DS::Font::lineHeight(DS::Font::heroTitle()) + 9 + paragraphHeight(width) + 9 + 8 + 34 +
                     row_->value() * (9 + 2 + 14);
  return static_cast<int>(std::ceil(2 * kPadding + std::max(text, kRing))) + 6;
}

QSize DriveHealthCard::sizeHint() const { return {900, heightForWidth(900)}; }

void DriveHealthCard::resizeEvent(QResizeEvent*) {
  const int h = heightForWidth(width());
  // setFixedHeight() can cause another resize event; the comparison ends that once the height fits
  // the width.
  if (h != height()) setFixedHeight(h);
}

void DriveHealthCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -5);
  const DSSurface surface = DSSurface::heroCard();
  surface.paintBackground(p, card);
  const QColor primary = DrivePaint::color(DS::System::label);
  const QColor secondary = DrivePaint::color(DS::System::secondaryLabel);
  const QColor accent = DrivePaint::color(DS::Color::accent);

  const qreal contentHeight = card.height() - 2 * kPadding;
  const qreal left = card.left() + kPadding;
  const qreal columnWidth = textColumnWidth(card.width());
  qreal y = card.top() + kPadding;
  const qreal textHeight = height() - 6 - 2 * kPadding;
  y += std::max<qreal>(0, (contentHeight - textHeight) / 2);

  // Caption and chip.
  const QFont caption = DS::Font::tracked(DS::Font::system(10.5, QFont::DemiBold), 1.5);
  // line() returns the caption's width, which puts the chip 8 pixels after it.
  qreal x = left + DrivePaint::line(p, QRectF(left, y, 120, 19), caption, secondary, QStringLiteral("备份健康")) + 8;
  const QFont chipFont = DS::Font::system(9.5, QFont::DemiBold);
  const QString chip = QStringLiteral("只读检查");
  const QRectF chipRect(x, y, DrivePaint::width(chipFont, chip) + 14, 19);
  QColor chipFill = primary;
  chipFill.setAlphaF(0.055);
  p.setPen(Qt::NoPen);
  p.setBrush(chipFill);
  p.drawRoundedRect(chipRect, 9.5, 9.5);
  DrivePaint::line(p, chipRect, chipFont, secondary, chip, Qt::ElideNone, Qt::AlignHCenter);
  y += 19 + 9;

  const QFont title = DS::Font::tracked(DS::Font::heroTitle(), -0.4);
  DrivePaint::line(p, QRectF(left, y, columnWidth, DS::Font::lineHeight(title)), title, primary, QStringLiteral("备份概览"));
  y += DS::Font::lineHeight(title) + 9;
  const qreal paragraph = paragraphHeight(card.width());
  p.setFont(DS::Font::body());
  p.setPen(secondary);
  p.drawText(QRectF(left, y, columnWidth, paragraph), Qt::TextWordWrap | Qt::AlignLeft, kParagraph);
  y += paragraph + 9 + 8;

  // Metrics with dividers.
  const std::vector<std::pair<QString, QString>> items = metrics();
  const DynamicColor tints[] = {DS::System::label, DS::Color::accent, DS::Color::info, DS::Color::success};
  const QFont valueFont = DS::Font::system(17, QFont::DemiBold, DS::Font::Design::Rounded);
  const QFont titleFont = DS::Font::system(10.5, QFont::Medium);
  x = left;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      QColor divider = primary;
      divider.setAlphaF(0.08);
      p.fillRect(QRectF(x + 12, y + 2, 1, 30), divider);
      // The 25 is 12 pixels, the 1-pixel divider and 12 more.
      x += 25;
    }
    // A column is as wide as the largest of its value, its title and 78 pixels, so a long count
    // pushes the later columns to the right.
    const qreal w = std::max({78.0, DrivePaint::width(valueFont, items[i].second), DrivePaint::width(titleFont, items[i].first)});
    DrivePaint::line(p, QRectF(x, y, w + 2, 20), valueFont, DrivePaint::color(tints[i]), items[i].second, Qt::ElideNone);
    DrivePaint::line(p, QRectF(x, y + 20 + 3, w + 2, 14), titleFont, secondary, items[i].first, Qt::ElideNone);
    x += w;
  }
  y += 34;

  // The running verification, fading in and out with the room it takes.
  if (const qreal shown = row_->value(); shown > 0) {
    p.save();
    p.setOpacity(shown);
    // These 11 pixels and the 14 of the row itself are the 25 that heightForWidth() reserves.
    y += 9 + 2;
    const QRectF track(left, y + 5, 96, 4);
    QColor trackFill = primary;
    trackFill.setAlphaF(0.08);
    p.setBrush(trackFill);
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(accent);
    // Progress is clamped so that the fill stays within the track; 0.5 fills 48 of the 96 pixels.
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(96 * std::clamp(rowProgress_, 0.0, 1.0), 4)), 2, 2);
    DrivePaint::line(p, QRectF(track.right() + 7, y, columnWidth - 103, 14), DS::Font::micro(), secondary, rowMessage_);
    p.restore();
  }

  // The protection ring.
  const QRectF ringBox(card.right() - kPadding - 10 - kRing, card.center().y() - kRing / 2, kRing, kRing);
  // A pen 11 wide spreads 5.5 to each side of its path, so this inset keeps the stroke inside
  // ringBox.
  const QRectF circle = ringBox.adjusted(5.5, 5.5, -5.5, -5.5);
  QColor track = primary;
  track.setAlphaF(0.075);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(track, 11, Qt::SolidLine, Qt::FlatCap));
  p.drawEllipse(circle);
  const DriveSummary& s = state_.summary;
  if (s.mountedVolumes >= 1) {
    // The floor keeps a tiny arc, which the round cap turns into a dot, so a ratio of 0 still
    // marks where the ring starts.
    const double ratio = std::max(shownRatio(), 0.001);
    // The gradient starts at twelve o'clock like the arc and has the same accent at both ends, so
    // no seam shows there.
    QConicalGradient gradient(circle.center(), 90);
    QColor faded = accent;
    faded.setAlphaF(0.55);
    gradient.setColorAt(0, accent);
    gradient.setColorAt(0.5, faded);
    gradient.setColorAt(1, accent);
    // A ratio of 0.25 becomes a span of -1440, a quarter turn; the minus sign makes it run
    // clockwise.
    p.setPen(QPen(QBrush(gradient), 11, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
    p.drawArc(circle, 90 * 16, -static_cast<int>(std::round(std::min(ratio, 1.0) * 360 * 16)));
    DrivePaint::line(p, QRectF(ringBox.left(), ringBox.center().y() - 24, kRing, 34),
                     DS::Font::system(30, QFont::DemiBold, DS::Font::Design::Rounded), primary, ringText(), Qt::ElideNone,
                     Qt::AlignHCenter);
    DrivePaint::line(p, QRectF(ringBox.left(), ringBox.center().y() + 12, kRing, 14), DS::Font::system(9.5, QFont::Medium),
                     secondary, QStringLiteral("已连接路径匹配"), Qt::ElideNone, Qt::AlignHCenter);
  } else {
    SymbolRegistry::paint(p, QRectF(ringBox.center().x() - 11, ringBox.center().y() - 22, 22, 22),
                          QStringLiteral("externaldrive"), secondary);
    DrivePaint::line(p, QRectF(ringBox.left(), ringBox.center().y() + 7, kRing, 14), DS::Font::system(11, QFont::Medium),
                     secondary, ringText(), Qt::ElideNone, Qt::AlignHCenter);
  }
  // The overlay goes on last so that it lies over the content.
  surface.paintOverlay(p, card);
}
