/*
 * Paints the store's segments as rows of fixed height and turns pointer input and accessibility
 * presses into hover and selection calls on the store. It keeps no segments of its own, just a row
 * count, and asks the store afresh for each paint or event. Input doesn't alter the drawing
 * directly: the store is told, and its change signals bring the repaint. Painting, hit testing and
 * accessibility all take their geometry from rowRect, so they agree on where a row lies.
 */
#include "LumenSegmentRowList.h"

#include "NativeLumenAtlasStore.h"

#include "core/UiLocale.h"
#include "design/Appearance.h"
#include "design/ColorMix.h"
#include "design/DS.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

LumenSegmentRowList::LumenSegmentRowList(NativeLumenAtlasStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  DSAccessibleItems::install();
  // Without tracking, Qt sends move events only while a button is held, and plain hovering would
  // go unnoticed.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const auto changed = [this] { relayout(); };
  connect(&store_, &NativeLumenAtlasStore::segmentsChanged, this, changed);
  connect(&store_, &NativeLumenAtlasStore::dimensionChanged, this, changed);
  // Selection and hover change only how rows look, so a repaint is enough. The two signals above
  // can change the number of rows and therefore go through relayout.
  connect(&store_, &NativeLumenAtlasStore::selectedSegmentIdChanged, this, qOverload<>(&QWidget::update));
  connect(&store_, &NativeLumenAtlasStore::hoveredSegmentIdChanged, this, qOverload<>(&QWidget::update));
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
  relayout();
}

void LumenSegmentRowList::relayout() {
  const int rows = static_cast<int>(store_.segments().size());
  // The height is touched only when the row count changes. The repaint below is needed either way,
  // since the same number of rows can carry new labels, counts or colours.
  if (rows != rows_) {
    rows_ = rows;
    setFixedHeight(static_cast<int>(rows_ * kRowHeight));
    updateGeometry();
  }
  update();
}

QSize LumenSegmentRowList::sizeHint() const { return {320, static_cast<int>(rows_ * kRowHeight)}; }

QRectF LumenSegmentRowList::rowRect(int index) const {
  if (index < 0 || index >= rows_) return {};
  // Row 1 starts at 35 + 2.5 = 37.5 and ends at 67.5, and row 2 starts at 72.5, which leaves a gap
  // of 5 between rows.
  return {0, index * kRowHeight + 2.5, static_cast<qreal>(width()), kRowHeight - 5};
}

// A point in the gap between two rows, or below the last one, belongs to no row and gives nullopt.
std::optional<int> LumenSegmentRowList::rowAt(const QPointF& point) const {
  for (int i = 0; i < rows_; ++i) {
    if (rowRect(i).contains(point)) return i;
  }
  return std::nullopt;
}

std::vector<DSAccessibleItem> LumenSegmentRowList::accessibleItems() const {
  std::vector<DSAccessibleItem> items;
  const auto active = store_.activeSegment();
  const std::vector<LumenSegment> segments = store_.segments();
  const QLocale locale = UiLocale::locale();
  // rows_ is refreshed only by relayout, so it may differ for a moment from the store's list.
  // Checking both limits keeps the index inside the list and gives each item a real rectangle.
  for (int i = 0; i < static_cast<int>(segments.size()) && i < rows_; ++i) {
    const LumenSegment& s = segments[size_t(i)];
    DSAccessibleItem row;
    row.key = s.id;
    row.name = s.label + QStringLiteral("，") + locale.toString(s.count) + QStringLiteral(" 组，") + s.percentText();
    row.rect = rowRect(i).toAlignedRect();
    row.checkable = true;
    row.checked = active && active->id == s.id;
    row.selected = row.checked;
    // The press carries its own copy of the id, because the local segment list is gone by the time
    // it runs. The QPointer covers a list widget destroyed before then.
    row.press = [self = QPointer<const LumenSegmentRowList>(this), id = s.id] {
      if (self) self->store_.clickSegment(id, true);
    };
    items.push_back(std::move(row));
  }
  return items;
}

void LumenSegmentRowList::mouseMoveEvent(QMouseEvent* event) {
  const auto row = rowAt(event->position());
  if (!row) return;  // between rows the hover stays; only leaving the list clears it
  const std::vector<LumenSegment> segments = store_.segments();
  // Moves within the same row are filtered out, so the store is told only when the hovered row
  // really changes.
  if (*row < static_cast<int>(segments.size()) && store_.hoveredSegmentId() != segments[*row].id) {
    store_.setHoveredSegment(segments[*row].id);
  }
}

void LumenSegmentRowList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto row = rowAt(event->position());
  const std::vector<LumenSegment> segments = store_.segments();
  if (row && *row < static_cast<int>(segments.size())) store_.clickSegment(segments[*row].id, true);
}

void LumenSegmentRowList::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  store_.setHoveredSegment(std::nullopt);
}

void LumenSegmentRowList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const bool dark = Appearance::shared().isDark();
  const QColor primary = DS::System::label.resolve(dark);
  const QColor secondary = DS::System::secondaryLabel.resolve(dark);
  const auto active = store_.activeSegment();
  const std::vector<LumenSegment> segments = store_.segments();
  const QLocale locale = UiLocale::locale();
  for (int i = 0; i < static_cast<int>(segments.size()) && i < rows_; ++i) {
    const LumenSegment& s = segments[i];
    const bool isActive = active && active->id == s.id;
    const QRectF row = rowRect(i);
    if (isActive) {
      QPainterPath back;
      back.addRoundedRect(row, 9, 9);
      p.fillPath(back, ColorMix::faded(s.color, dark ? 0.14 : 0.09));
    }
    const QRectF content = row.adjusted(10, 6, -10, -6);
    const qreal mid = content.center().y();
    qreal x = content.left();

    // The active stripe is 2 wider, which also moves the label 2 to the right through x.
    const qreal stripeW = isActive ? 6 : 4;
    const QRectF stripe(x, mid - 9, stripeW, 18);
    QLinearGradient stripeFill(stripe.topLeft(), stripe.bottomLeft());
    stripeFill.setColorAt(0, s.color);
    stripeFill.setColorAt(1, s.secondaryColor);
    QPainterPath stripePath;
    stripePath.addRoundedRect(stripe, 3, 3);
    p.fillPath(stripePath, stripeFill);
    x += stripeW + 10;

    // From the right: the count in 56 points, then the 74-point bar.
    const QRectF countBox(content.right() - 56, content.top(), 56, content.height());
    // In a list 320 wide the content spans 10 to 310, the count 254 to 310 and the bar 170 to 244.
    // An inactive label then runs from 24 to 162, stopping 8 before the bar.
    const QRectF bar(countBox.left() - 10 - 74, mid - 2.5, 74, 5);
    QPainterPath track;
    track.addRoundedRect(bar, 2.5, 2.5);
    p.fillPath(track, ColorMix::faded(primary, 0.06 / primary.alphaF()));
    QPainterPath fill;
    // barWidth keeps tiny shares visible: 0.02 would be 1.48 wide and becomes 8, while 0.5 gives
    // 37. The min stops a share above 1 from running past the track.
    fill.addRoundedRect(QRectF(bar.topLeft(), QSizeF(std::min(bar.width(), barWidth(s.share)), bar.height())), 2.5, 2.5);
    p.fillPath(fill, ColorMix::faded(s.color, isActive ? 0.92 : 0.45));

    QFont countFont = DS::Font::system(11.5, isActive ? QFont::DemiBold : QFont::Normal, DS::Font::Design::Monospaced);
    p.setFont(countFont);
    p.setPen(isActive ? s.color : secondary);
    p.drawText(countBox, Qt::AlignRight | Qt::AlignVCenter, locale.toString(s.count));

    const QFont labelFont = DS::Font::system(12.5, isActive ? QFont::DemiBold : QFont::Normal);
    // In a very narrow list the bar can start left of the label, so the width is held at zero.
    const QRectF labelBox(x, content.top(), std::max<qreal>(0, bar.left() - 8 - x), content.height());
    p.setFont(labelFont);
    p.setPen(isActive ? primary : secondary);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(labelFont).elidedText(s.label, Qt::ElideRight, labelBox.width()));
  }
}
