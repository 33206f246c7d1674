#include "HistoryFilterChips.h"

#include "HistoryPaint.h"

#include "design/Appearance.h"
#include "design/DS.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
constexpr qreal kHeight = 40;
constexpr qreal kSpacing = 6;
QFont chipFont(bool selected) { return DS::Font::system(11.5, selected ? QFont::DemiBold : QFont::Normal); }
}  // namespace

HistoryFilterChips::HistoryFilterChips(std::function<OperationKindFilter()> current,
                                       std::function<void(OperationKindFilter)> choose, QWidget* parent)
    : QWidget(parent), current_(std::move(current)), choose_(std::move(choose)) {
  setFixedSize(sizeHint());
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

QSize HistoryFilterChips::sizeHint() const {
  return QSize(static_cast<int>(chipRect(OperationKindFilter::legacyTimeEdit).right() + 12), static_cast<int>(kHeight));
}

QRectF HistoryFilterChips::chipRect(OperationKindFilter filter) const {
  qreal x = 12;
  for (OperationKindFilter f : OperationKindFilters::allCases()) {
    const qreal w = HistoryPaint::textWidth(OperationKindFilters::title(f), chipFont(true)) + 20;
    if (f == filter) return QRectF(x, kHeight / 2 - 12, w, 24);
    x += w + kSpacing;
  }
  return {};
}

QScrollArea* HistoryFilterChips::scrollArea() const {
  return parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
}

void HistoryFilterChips::click(OperationKindFilter filter) {
  choose_(filter);
  update();
  // A chip half under the edge comes fully into view once chosen.
  if (QScrollArea* area = scrollArea()) {
    const QRect r = chipRect(filter).toAlignedRect();
    area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 12, 0);
  }
}

void HistoryFilterChips::wheelEvent(QWheelEvent* event) {
  QScrollArea* area = scrollArea();
  if (!area) return QWidget::wheelEvent(event);
  // The row only scrolls sideways: an upright wheel moves it too.
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                     : (angle.x() != 0 ? angle.x() : angle.y()) / 2;
  QScrollBar* bar = area->horizontalScrollBar();
  bar->setValue(bar->value() - delta);
  event->accept();
}

void HistoryFilterChips::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const OperationKindFilter current = current_();
  for (OperationKindFilter f : OperationKindFilters::allCases()) {
    const bool selected = f == current;
    const QRectF r = chipRect(f);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor accent = HistoryPaint::color(DS::Color::accent);
    painter.fillPath(path, selected ? HistoryPaint::withAlpha(accent, 0.16)
                                    : HistoryPaint::withAlpha(HistoryPaint::color(DS::System::secondaryLabel), 0.08 / 0.5));
    const QString title = OperationKindFilters::title(f);
    const QFont font = chipFont(selected);
    const qreal w = HistoryPaint::textWidth(title, font);
    HistoryPaint::text(painter, QPointF(r.center().x() - w / 2, r.center().y()), title, font,
                       selected ? accent : HistoryPaint::color(DS::System::label), w + 1);
  }
}

void HistoryFilterChips::mouseReleaseEvent(QMouseEvent* event) {
  for (OperationKindFilter f : OperationKindFilters::allCases()) {
    if (chipRect(f).contains(event->position())) return click(f);
  }
}
