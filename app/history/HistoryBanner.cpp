#include "HistoryBanner.h"

#include "HistoryPaint.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr qreal kRowHeight = 34;
constexpr qreal kLineHeight = 17;
}  // namespace

HistoryBanner::HistoryBanner(std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), onDismiss_(std::move(onDismiss)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  hide();
}

void HistoryBanner::present(const QString& icon, DynamicColor color, const QString& text, std::vector<Line> lines) {
  icon_ = icon;
  color_ = color;
  text_ = text;
  lines_ = std::move(lines);
  updateGeometry();
  setFixedHeight(sizeHint().height());
  QWidget::show();
  update();
}

QSize HistoryBanner::sizeHint() const {
  const qreal lines = lines_.empty() ? 0 : lines_.size() * kLineHeight + 6;
  return QSize(600, static_cast<int>(kRowHeight + lines));
}

QRectF HistoryBanner::dismissRect() const { return QRectF(width() - 18 - 16, (kRowHeight - 16) / 2, 16, 16); }

void HistoryBanner::dismiss() {
  hide();
  if (onDismiss_) onDismiss_();
}

void HistoryBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor tint = HistoryPaint::color(color_);
  painter.fillRect(QRectF(0, 0, width(), kRowHeight), HistoryPaint::withAlpha(tint, 0.08));
  if (!lines_.empty()) {
    painter.fillRect(QRectF(0, kRowHeight, width(), height() - kRowHeight), QColor(0, 0, 0, 5));
  }
  const qreal mid = kRowHeight / 2;
  HistoryPaint::symbol(painter, QRectF(18, mid - 7, 14, 14), icon_, tint);
  HistoryPaint::text(painter, QPointF(40, mid), text_, DS::Font::system(12, QFont::Medium),
                     HistoryPaint::color(DS::System::label), width() - 40 - 44);
  HistoryPaint::symbol(painter, dismissRect().adjusted(3, 3, -3, -3), QStringLiteral("xmark"),
                       HistoryPaint::color(DS::System::secondaryLabel));
  qreal y = kRowHeight + kLineHeight / 2 + 2;
  for (const Line& line : lines_) {
    HistoryPaint::text(painter, QPointF(20, y), line.text, DS::Font::system(11), HistoryPaint::color(line.color), width() - 40,
                       Qt::ElideMiddle);
    y += kLineHeight;
  }
}

void HistoryBanner::mouseReleaseEvent(QMouseEvent* event) {
  if (dismissRect().adjusted(-4, -4, 4, 4).contains(event->position())) dismiss();
}
