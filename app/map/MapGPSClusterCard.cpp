#include "MapGPSClusterCard.h"

#include "design/DS.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kHeaderHeight = 74;
constexpr int kToolbarHeight = 28;
constexpr int kColumns = 4;
constexpr qreal kGap = 6;
constexpr qreal kPadding = 12;
const QColor kPlaceholder = QColor::fromRgbF(0.94f, 0.915f, 0.875f);

bool dark(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

void drawThumb(QPainter& p, const QRectF& r, const QImage& image, qreal radius) {
  QPainterPath clip;
  clip.addRoundedRect(r, radius, radius);
  p.save();
  p.setClipPath(clip);
  p.fillRect(r, kPlaceholder);
  if (!image.isNull()) {
    const QSizeF scaled = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2, scaled.width(),
                       scaled.height()),
                image);
  }
  p.restore();
}

// `text` wrapped to `width` in at most `maxLines` lines, the last one elided when text remains.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines) {
  QStringList lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == maxLines - 1) {
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

MapGPSClusterCard::MapGPSClusterCard(MissingGPSCluster cluster, QWidget* parent) : QWidget(parent), cluster_(std::move(cluster)) {
  setObjectName(QStringLiteral("map.gps.card"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setToolTip(reasonText());
}

QString MapGPSClusterCard::reasonText() const {
  return cluster_.reason.isEmpty() ? cluster_.cameraModel : cluster_.reason;
}

void MapGPSClusterCard::setOpen(bool open) {
  if (open_ == open) return;
  open_ = open;
  if (!open) expanded_ = false;
  updateGeometry();
  placeControls();
  update();
}

void MapGPSClusterCard::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  updateGeometry();
  placeControls();
  update();
}

void MapGPSClusterCard::setMarks(const QSet<QString>& selected, const QString& focused) {
  selected_ = selected;
  focused_ = focused;
  update();
}

void MapGPSClusterCard::setThumbnail(const QString& path, const QImage& image) {
  thumbs_.insert(path, image);
  update();
}

QStringList MapGPSClusterCard::visiblePaths() const {
  QStringList paths{cluster_.coverPath};
  if (open_) {
    for (int i = 0; i < shownPhotos(); ++i) paths << cluster_.photos[size_t(i)].filePath;
  }
  return paths;
}

int MapGPSClusterCard::shownPhotos() const {
  return std::min<int>(static_cast<int>(cluster_.photos.size()), expanded_ ? kExpandedGridLimit : kClosedGridLimit);
}

std::vector<MapGPSClusterCard::Cell> MapGPSClusterCard::cells(int width) const {
  std::vector<Cell> out;
  if (!open_) return out;
  const qreal side = (width - 2 * kPadding - (kColumns - 1) * kGap) / kColumns;
  const qreal top = kHeaderHeight + kToolbarHeight;
  for (int i = 0; i < shownPhotos(); ++i) {
    const QRectF frame(kPadding + (i % kColumns) * (side + kGap), top + (i / kColumns) * (side + kGap), side, side);
    out.push_back({frame, QRectF(frame.right() - 4 - 18, frame.top() + 4, 18, 18), &cluster_.photos[size_t(i)]});
  }
  return out;
}

QRectF MapGPSClusterCard::selectAllRect() const {
  return QRectF(width() - kPadding - 70, kHeaderHeight, 70, kToolbarHeight - 6);
}

QRectF MapGPSClusterCard::expandRect() const {
  return QRectF(width() - kPadding - 70 - 96, kHeaderHeight, 90, kToolbarHeight - 6);
}

int MapGPSClusterCard::gridBottom(int width) const {
  const qreal side = (width - 2 * kPadding - (kColumns - 1) * kGap) / kColumns;
  const int rows = (shownPhotos() + kColumns - 1) / kColumns;
  return kHeaderHeight + kToolbarHeight + int(rows * (side + kGap));
}

int MapGPSClusterCard::heightForWidth(int width) const {
  if (!open_) return kHeaderHeight;
  int height = gridBottom(width) + int(kPadding);
  if (controls_) {
    const int inner = width - 2 * int(kPadding);
    const int controls = controls_->hasHeightForWidth() ? controls_->heightForWidth(inner) : controls_->sizeHint().height();
    height += controls + int(kPadding);
  }
  return height;
}

void MapGPSClusterCard::setControls(QWidget* controls) {
  if (controls_ == controls) return;
  if (controls_) controls_->removeEventFilter(this);
  controls_ = controls;
  if (controls_) {
    controls_->setParent(this);
    controls_->installEventFilter(this);
    controls_->setVisible(open_);
    placeControls();
  }
  updateGeometry();
}

void MapGPSClusterCard::placeControls() {
  if (!controls_) return;
  const int inner = width() - 2 * int(kPadding);
  const int height = controls_->hasHeightForWidth() ? controls_->heightForWidth(inner) : controls_->sizeHint().height();
  controls_->setGeometry(int(kPadding), gridBottom(width()) + int(kPadding), inner, height);
  controls_->setVisible(open_);
}

void MapGPSClusterCard::resizeEvent(QResizeEvent*) { placeControls(); }

bool MapGPSClusterCard::eventFilter(QObject* watched, QEvent* event) {
  // The controls grew or shrank (results of a search, a film option): the card follows.
  if (watched == controls_ && event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    placeControls();
  }
  return QWidget::eventFilter(watched, event);
}

void MapGPSClusterCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool isDark = dark(this);
  const QColor accent = DS::Color::accent.resolve(isDark);
  const QColor primary = palette().color(QPalette::WindowText);
  QColor secondary = primary;
  secondary.setAlphaF(0.6f);
  QColor fill = isDark ? QColor(255, 255, 255, 16) : QColor(255, 255, 255, 210);
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(open_ ? accent : QColor(128, 128, 128, 60), open_ ? 1.2 : 0.7));
  p.setBrush(fill);
  p.drawRoundedRect(card, 14, 14);

  const QRectF cover(kPadding, kPadding, 50, 50);
  drawThumb(p, cover, thumbs_.value(cluster_.coverPath), 10);

  QFont title = font();
  title.setPointSizeF(11);
  title.setBold(true);
  p.setFont(title);
  p.setPen(primary);
  const qreal x = cover.right() + 10;
  const QString label = cluster_.timeLabel.isEmpty() ? cluster_.date : cluster_.timeLabel;
  p.drawText(QRectF(x, kPadding, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
  const qreal labelWidth = QFontMetricsF(title).horizontalAdvance(label);
  QFont small = font();
  small.setPointSizeF(8.5);
  p.setFont(small);
  p.setPen(secondary);
  p.drawText(QRectF(x + labelWidth + 6, kPadding, 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1 张").arg(cluster_.photoCount));

  // Confidence badge and disclosure mark on the right.
  QFont badgeFont = small;
  badgeFont.setBold(true);
  p.setFont(badgeFont);
  const QString badge = cluster_.confidenceTitle();
  const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 14;
  const QRectF badgeRect(width() - kPadding - 16 - badgeWidth, kPadding + 2, badgeWidth, 16);
  QColor badgeFill = cluster_.confidenceColor();
  badgeFill.setAlphaF(0.12f);
  p.setPen(Qt::NoPen);
  p.setBrush(badgeFill);
  p.drawRoundedRect(badgeRect, 8, 8);
  p.setPen(cluster_.confidenceColor());
  p.drawText(badgeRect, Qt::AlignCenter, badge);
  p.setPen(QPen(open_ ? accent : secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF c(width() - kPadding - 5, kPadding + 10);
  if (open_) {
    p.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
  } else {
    p.drawPolyline(QPolygonF{c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)});
  }

  p.setFont(small);
  p.setPen(secondary);
  // Two lines fit under the title; a longer reason ends in an ellipsis and is whole in the tip.
  const qreal lineHeight = QFontMetricsF(small).height();
  const QStringList lines = wrappedLines(reasonText(), small, width() - x - kPadding, 2);
  for (int i = 0; i < lines.size(); ++i) {
    p.drawText(QRectF(x, kPadding + 22 + i * lineHeight, width() - x - kPadding, lineHeight),
               Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
  }

  if (!open_) return;
  // Toolbar: marked count and the select-all button.
  int marked = 0;
  for (const MissingGPSPhotoItem& photo : cluster_.photos) marked += selected_.contains(photo.filePath) ? 1 : 0;
  p.setPen(secondary);
  p.drawText(QRectF(kPadding, kHeaderHeight, width() - 2 * kPadding, kToolbarHeight - 6), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("已选 %1/%2 张 · 空格大图").arg(marked).arg(cluster_.photoCount));
  const bool all = marked == static_cast<int>(cluster_.photos.size()) && marked > 0;
  p.setFont(badgeFont);
  p.setPen(accent);
  p.drawText(selectAllRect(), Qt::AlignRight | Qt::AlignVCenter, all ? QStringLiteral("已全选") : QStringLiteral("全选本组"));

  if (canExpand()) {
    p.setFont(small);
    p.setPen(secondary);
    p.drawText(expandRect(), Qt::AlignRight | Qt::AlignVCenter,
               expanded_ ? QStringLiteral("收起部分") : QStringLiteral("展开全部 %1 张").arg(cluster_.photos.size()));
  }
  for (const Cell& cell : cells(width())) {
    drawThumb(p, cell.frame, thumbs_.value(cell.photo->filePath), 10);
    if (cell.photo->filePath == focused_) {
      p.setPen(QPen(accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(cell.frame.adjusted(1, 1, -1, -1), 9, 9);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 82));
    p.drawEllipse(cell.mark);
    const bool on = selected_.contains(cell.photo->filePath);
    if (on) {
      p.setBrush(accent);
      p.drawEllipse(cell.mark.adjusted(1.5, 1.5, -1.5, -1.5));
      p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF m = cell.mark.center();
      p.drawPolyline(QPolygonF{m + QPointF(-4, 0), m + QPointF(-1, 3), m + QPointF(4, -3)});
    } else {
      p.setPen(QPen(QColor(255, 255, 255, 224), 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(cell.mark.adjusted(2.5, 2.5, -2.5, -2.5));
    }
    const QString time = cell.photo->captureTime.mid(11, 5);
    if (!time.isEmpty()) {
      QFont tiny = font();
      tiny.setPointSizeF(7);
      tiny.setBold(true);
      p.setFont(tiny);
      const QRectF tag(cell.frame.left() + 4, cell.frame.bottom() - 16, 36, 12);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 110));
      p.drawRoundedRect(tag, 4, 4);
      p.setPen(Qt::white);
      p.drawText(tag, Qt::AlignCenter, time);
    }
  }
}

void MapGPSClusterCard::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (open_ && selectAllRect().contains(at)) {
    emit selectAllClicked();
    return;
  }
  if (open_ && canExpand() && expandRect().contains(at)) {
    setExpanded(!expanded_);
    emit expandToggled();
    return;
  }
  for (const Cell& cell : cells(width())) {
    if (cell.mark.adjusted(-3, -3, 3, 3).contains(at)) {
      emit photoMarkClicked(cell.photo->filePath);
      return;
    }
    if (cell.frame.contains(at)) {
      emit photoClicked(cell.photo->filePath);
      return;
    }
  }
  if (at.y() < kHeaderHeight) emit toggled(cluster_.id);
}

void MapGPSClusterCard::mouseDoubleClickEvent(QMouseEvent* event) {
  for (const Cell& cell : cells(width())) {
    if (cell.frame.contains(event->position())) {
      emit photoDoubleClicked(cell.photo->filePath);
      return;
    }
  }
}
