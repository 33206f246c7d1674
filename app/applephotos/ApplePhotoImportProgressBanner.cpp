#include "ApplePhotoImportProgressBanner.h"

#include "applephotos/NativeApplePhotosStore.h"

#include "core/UiLocale.h"
#include "design/DS.h"
#include "design/DSPillButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ApplePhotoImportProgressBanner::ApplePhotoImportProgressBanner(NativeApplePhotosStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("applePhotos.progressBanner"));
  setFixedHeight(46);
  setMaximumWidth(440);
  stop_ = DSPillButton::scroll(QStringLiteral("停止"), this, 24);
  stop_->setObjectName(QStringLiteral("applePhotos.progressBanner.stop"));
  stop_->setFocusPolicy(Qt::NoFocus);
  connect(stop_, &DSPillButton::clicked, this, [this] { store_.cancelImport(); });
}

double ApplePhotoImportProgressBanner::fraction(qint64 processed, qint64 total) {
  return total >= 1 ? std::min(1.0, static_cast<double>(processed) / static_cast<double>(total)) : 0.0;
}

int ApplePhotoImportProgressBanner::percent(qint64 processed, qint64 total) {
  return static_cast<int>(std::floor(fraction(processed, total) * 100.0 + 1e-9));
}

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

void ApplePhotoImportProgressBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -5);
  QPainterPath shape;
  shape.addRoundedRect(frame, 12, 12);
  p.fillPath(shape.translated(0, 3), QColor(0, 0, 0, 20));
  p.fillPath(shape, DS::Color::cardFill.current());
  QColor border = DS::System::label.current();
  border.setAlphaF(0.08f);
  p.setPen(QPen(border, 1));
  p.drawPath(shape);

  // The ring starts at the top and grows clockwise.
  const qint64 total = store_.importTotal();
  const qint64 processed = store_.importProcessedCount();
  const QRectF ring(frame.left() + 12 + 1.5, frame.center().y() - 14 + 1.5, 25, 25);
  p.setPen(QPen(border, 3));
  p.drawEllipse(ring);
  p.setPen(QPen(DS::Color::accent.current(), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction(processed, total) * 360 * 16)));
  p.setPen(DS::System::label.current());
  p.setFont(DS::Font::system(8, QFont::DemiBold, DS::Font::Design::Monospaced));
  p.drawText(ring, Qt::AlignCenter, QString::number(percent(processed, total)) + QLatin1Char('%'));

  const qreal textLeft = ring.right() + 1.5 + 11;
  const qreal textRight = frame.right() - 12 - stop_->width() - 12;
  p.setFont(DS::Font::system(10.5, QFont::DemiBold));
  p.drawText(QRectF(textLeft, frame.top() + 7, textRight - textLeft, 15), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("正在导入 · ") + store_.importLabel());
  p.setFont(DS::Font::system(9.5, QFont::Normal, DS::Font::Design::Monospaced));
  p.setPen(DS::System::secondaryLabel.current());
  p.drawText(QRectF(textLeft, frame.top() + 23, textRight - textLeft, 14), Qt::AlignLeft | Qt::AlignVCenter,
             countsLine(processed, total, store_.importedCount(), store_.importFailedCount()));
}

void ApplePhotoImportProgressBanner::resizeEvent(QResizeEvent*) {
  const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -5);
  stop_->move(static_cast<int>(frame.right() - 12 - stop_->width()), static_cast<int>(frame.center().y() - stop_->height() / 2.0));
}
