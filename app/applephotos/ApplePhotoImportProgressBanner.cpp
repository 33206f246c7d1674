/*
 * Paints a floating panel with a progress ring, the run's label and its counts, and holds a stop
 * button. No figures are kept: paintEvent() reads them from the store, so refresh() only has to
 * update the button and ask for a repaint. The widget is larger than the visible panel by room(),
 * which leaves space for the shadow; frame() takes that margin off again, and painting and button
 * placement both start from it.
 */
#include "ApplePhotoImportProgressBanner.h"

#include "applephotos/NativeApplePhotosStore.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSPillButton.h"
#include "design/DSShadowCache.h"
#include "design/DSSurface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ApplePhotoImportProgressBanner::ApplePhotoImportProgressBanner(NativeApplePhotosStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.progressBanner"));
  const QMargins r = room();
  setFixedHeight(kHeight + r.top() + r.bottom());
  stop_ = DSPillButton::scroll(QStringLiteral("停止"), this, 24);
  stop_->setLabelFont(DS::Font::system(10, QFont::Medium));  // a compact capsule beside the counts
  stop_->setHorizontalPadding(9);
  stop_->setObjectName(QStringLiteral("applePhotos.progressBanner.stop"));
  stop_->setFocusPolicy(Qt::TabFocus);
  connect(stop_, &DSPillButton::clicked, this, [this] { store_.cancelImport(); });
}

// A total of 0 gives 0 instead of a division by zero, and a processed count above the total is
// held at 1.
double ApplePhotoImportProgressBanner::fraction(qint64 processed, qint64 total) {
  return total >= 1 ? std::min(1.0, static_cast<double>(processed) / static_cast<double>(total)) : 0.0;
}

// Rounds down so that 999 of 1000 shows 99, not 100. The small addend covers floating-point loss:
// 29 of 100 comes to 28.999999999999996 and would otherwise show 28.
int ApplePhotoImportProgressBanner::percent(qint64 processed, qint64 total) {
  return static_cast<int>(std::floor(fraction(processed, total) * 100.0 + 1e-9));
}

// The short wording serves while nothing has failed; from the first failure on, successes and
// failures are shown side by side.
QString ApplePhotoImportProgressBanner::countsLine(qint64 processed, qint64 total, qint64 imported, qint64 failed) {
  const QLocale l = UiLocale::locale();
  const QString head = QStringLiteral("已处理 ") + l.toString(processed) + QLatin1Char('/') + l.toString(total);
  if (failed < 1) return head + QStringLiteral(" · 已写入 ") + l.toString(imported) + QStringLiteral(" 张");
  return head + QStringLiteral(" · 成功 ") + l.toString(imported) + QStringLiteral(" · 失败 ") + l.toString(failed);
}

void ApplePhotoImportProgressBanner::refresh() {
  stop_->setEnabled(!store_.importCancelRequested());
  update();
}

namespace {
constexpr qreal kShadowBlur = 12;
constexpr qreal kShadowDy = 4;
}  // namespace

// The shadow falls 4 lower than the panel, so 4 of the top margin moves to the bottom; the sum of
// both stays the same.
QMargins ApplePhotoImportProgressBanner::room() {
  const int e = static_cast<int>(DSShadowCache::extent(kShadowBlur));
  return {e, e - static_cast<int>(kShadowDy), e, e + static_cast<int>(kShadowDy)};
}

QRectF ApplePhotoImportProgressBanner::frame() const { return QRectF(rect().marginsRemoved(room())); }

// The host rectangle must be in the parent's coordinates. The visible panel is centred in it, 10
// below its top, and the geometry is widened by room() on each side. In a host 300 wide the panel
// gets at most 276, which leaves 12 at either side.
void ApplePhotoImportProgressBanner::placeIn(const QRect& host) {
  const QMargins r = room();
  const int width = std::min(kMaxWidth, host.width() - 24);
  setGeometry(host.left() + (host.width() - width) / 2 - r.left(), host.top() + 10 - r.top(), width + r.left() + r.right(),
              kHeight + r.top() + r.bottom());
  placeStop();  // a banner not shown yet hears of its new size only when it shows
}

void ApplePhotoImportProgressBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF banner = frame();
  // The regular material with a soft shadow of its own, and a faint border.
  DSShadowCache::paint(p, banner, 12, kShadowBlur, QPointF(0, kShadowDy), QColor::fromRgbF(0, 0, 0, 0.08));
  const DynamicColor none = DynamicColor::fixed(Qt::transparent);
  DSSurface::glass(DSSurface::Shape::RoundedRect, 12, std::nullopt, false, DS::Color::controlFill, none, none)
      .paintBackground(p, banner);
  // This faint tone also draws the ring's track below.
  QColor border = DS::System::label.current();
  border.setAlphaF(0.08f);
  DSSurface::strokeInside(p, banner, 12, border, 1);

  // The ring starts at the top and grows clockwise.
  const qint64 total = store_.importTotal();
  const qint64 processed = store_.importProcessedCount();
  // The pen is 3 wide and centred on the path, so an inset of 1.5 keeps the stroke inside a box of
  // 28.
  const QRectF ring(banner.left() + 12 + 1.5, banner.center().y() - 14 + 1.5, 25, 25);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(border, 3));
  p.drawEllipse(ring);
  p.setPen(QPen(DS::Color::accent.current(), 3, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, from three o'clock and counter-clockwise. Hence 90 *
  // 16 for the top and the minus sign; 10 of 40 gives -1440, a quarter turn.
  p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction(processed, total) * 360 * 16)));
  p.setPen(DS::System::label.current());
  p.setFont(DS::Font::system(8, QFont::DemiBold, DS::Font::Design::Monospaced));
  p.drawText(ring, Qt::AlignCenter, QString::number(percent(processed, total)) + QLatin1Char('%'));

  // Two lines of text, 2 apart, centred on the banner.
  const qreal textLeft = ring.right() + 1.5 + 11;
  const qreal textRight = banner.right() - 12 - stop_->width() - 12;
  const QFont title = DS::Font::system(10.5, QFont::DemiBold);
  const QFont counts = DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced);
  const qreal titleLine = DS::Font::lineHeight(title);
  const qreal countsHeight = DS::Font::lineHeight(counts);
  const qreal top = banner.center().y() - (titleLine + 2 + countsHeight) / 2;
  // On a very narrow panel the button can leave no room; the width then stops at 0 instead of
  // going negative.
  const qreal width = std::max<qreal>(0, textRight - textLeft);
  p.setFont(title);
  p.drawText(QRectF(textLeft, top, width, titleLine), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(QStringLiteral("正在导入 · ") + store_.importLabel(), Qt::ElideRight, width));
  p.setFont(counts);
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(textLeft, top + titleLine + 2, width, countsHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(counts).elidedText(
                 countsLine(processed, total, store_.importedCount(), store_.importFailedCount()), Qt::ElideRight, width));
}

void ApplePhotoImportProgressBanner::resizeEvent(QResizeEvent*) { placeStop(); }

// The resize must come first, since the position is worked out from the button's new width and
// height. paintEvent() also uses that width to end the text before the button.
void ApplePhotoImportProgressBanner::placeStop() {
  const QRectF banner = frame();
  stop_->resize(stop_->sizeHint());  // the capsule at its own size, at the banner's trailing end
  stop_->move(static_cast<int>(banner.right() - 12 - stop_->width()), static_cast<int>(banner.center().y() - stop_->height() / 2.0));
}
