/*
 * Paints one day card and loads its cover lazily. setDay stores the texts and cover path, the
 * first paint after a cover change looks in the thumbnail cache, and loadCover fetches what is not
 * there and repaints. The requested flag keeps repaints from asking again, and the generation
 * counter ties each answer to the cover it was asked for.
 */
#include "MapDayChip.h"

#include "MapThumbnail.h"

#include "design/DS.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

MapDayChip::MapDayChip(const MapDay& day, QWidget* parent, ThumbnailLoader* loader)
    : QWidget(parent), id_(day.id), loader_(loader) {
  setFixedSize(kSize);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setDay(day);
}

void MapDayChip::setDay(const MapDay& day) {
  const QString date = day.shortDayLabel();
  const QString detail = QString::number(day.photos.size()) + QStringLiteral(" 张 · ") + QString::number(day.stops.size()) +
                         QStringLiteral(" 段 · ") + day.sceneLabel;
  const QString cover = day.cover ? day.cover->filePath : QString();
  // Compares just what the chip takes from the day, so a newer snapshot with the same texts and
  // cover costs no repaint. The place name is not part of it and stays as setPlaceName left it.
  if (day.id == id_ && date == dateLabel_ && detail == detail_ && cover == coverPath_) return;
  id_ = day.id;
  dateLabel_ = date;
  detail_ = detail;
  if (cover != coverPath_) {
    // Another cover: asked for afresh the next time the chip is drawn.
    coverPath_ = cover;
    cover_ = QImage();
    requested_ = false;
    // Makes a load still in flight for the former cover drop its image when it arrives.
    ++coverGeneration_;
  }
  setAccessibleName(dateLabel_);
  update();
}

void MapDayChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void MapDayChip::setPlaceName(const QString& name) {
  if (name == placeName_) return;
  placeName_ = name;
  update();
}

// The chip may be destroyed while the image loads, so the guarded pointer is tested before any
// member is read. The generation also catches a cover that changed from A to B and back to A,
// which comparing paths would miss. After a null image the requested flag stays set, so the chip
// asks again only once its cover changes.
QCoro::Task<> MapDayChip::loadCover() {
  QPointer<MapDayChip> self(this);
  const quint64 generation = coverGeneration_;
  ThumbnailLoader& loader = loader_ ? *loader_ : ThumbnailLoader::shared();
  const QUrl url = mapThumbnailURL(coverPath_, mapThumbnailPixelSize(156));
  if (url.isEmpty()) co_return;
  const QImage image = co_await loader.image(url);
  if (!self || image.isNull() || generation != coverGeneration_) co_return;  // the chip's cover changed meanwhile
  cover_ = image;
  update();
}

void MapDayChip::paintEvent(QPaintEvent*) {
  if (!requested_ && !coverPath_.isEmpty()) {
    requested_ = true;
    ThumbnailLoader& loader = loader_ ? *loader_ : ThumbnailLoader::shared();
    cover_ = loader.cachedImage(mapThumbnailURL(coverPath_, mapThumbnailPixelSize(156)));
    if (cover_.isNull()) loadCover();
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  p.setClipPath(shape);
  p.fillRect(box, QColor(40, 40, 44));
  if (!cover_.isNull()) {
    // Fills the chip and lets the clip cut the excess evenly: a 300 × 200 cover becomes about 172
    // × 115, losing some 18 units at top and bottom.
    const QSizeF fitted = QSizeF(cover_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), cover_);
  }
  QLinearGradient shade(box.center(), QPointF(box.center().x(), box.bottom()));
  shade.setColorAt(0, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 0, 0, int(255 * 0.68)));
  p.fillRect(box, shade);

  const QFont date = DS::Font::system(12, QFont::DemiBold);
  const QFont small = DS::Font::system(9.5);
  // The text is laid out from the bottom up: the detail line first, then the date one unit above
  // it, with the place on the date's baseline in whatever width is left.
  const double left = 8, bottom = box.height() - 8;
  p.setPen(QColor(255, 255, 255, int(255 * 0.78)));
  p.setFont(small);
  const QFontMetricsF smallMetrics(small);
  p.drawText(QPointF(left, bottom - smallMetrics.descent()),
             smallMetrics.elidedText(detail_, Qt::ElideRight, box.width() - 2 * left));
  const double dateBaseline = bottom - smallMetrics.height() - 1 - QFontMetricsF(date).descent();
  p.setPen(Qt::white);
  p.setFont(date);
  p.drawText(QPointF(left, dateBaseline), dateLabel_);
  if (!placeName_.isEmpty()) {
    const QFont place = DS::Font::system(9);
    p.setFont(place);
    p.setPen(QColor(255, 255, 255, int(255 * 0.7)));
    const double x = left + QFontMetricsF(date).horizontalAdvance(dateLabel_) + 5;
    p.drawText(QPointF(x, dateBaseline), QFontMetricsF(place).elidedText(placeName_, Qt::ElideRight, box.width() - x - left));
  }
  p.setClipping(false);
  const double border = selected_ ? 2 : 0.6;
  p.setPen(QPen(selected_ ? DS::System::orange.current() : QColor(255, 255, 255, int(255 * 0.08)), border));
  p.setBrush(Qt::NoBrush);
  // Inset by half the pen width, so the whole stroke falls inside the widget.
  p.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
}

// The release must land inside the chip, so dragging off before letting go cancels the click.
void MapDayChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked(id_);
}
