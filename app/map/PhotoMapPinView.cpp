/*
 * Draws one photo pin or cluster from the state that configure() sets, either as a picture bubble
 * or as a dot. configure() fixes the text, the mode and the size first, then keeps the present
 * picture, takes one from the loader's cache or starts a load that answers through a callback.
 * That answer may come during the call, after a change of photo or after the view is gone, and the
 * checks around it cover these cases.
 */
#include "PhotoMapPinView.h"

#include "design/DS.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace mapcanvas;

PhotoMapPinView::PhotoMapPinView(AnnotationPtr annotation, const QString& reuseIdentifier,
                                 PhotoMapBubblePinLoader* loader)
    : AnnotationView(std::move(annotation), reuseIdentifier), loader_(loader) {
  setDisplayPriority(kDisplayPriority);
  setSize({side_ + 2 * kMargin, side_ + 2 * kMargin});
}

PhotoMapPinView::~PhotoMapPinView() {
  *alive_ = false;
  // The pending completion holds a plain pointer to this view, so it is cancelled before the
  // members go.
  cancelLoad();
}

QColor PhotoMapPinView::accentOrange() { return QColor::fromRgbF(0.945f, 0.545f, 0.245f); }
QColor PhotoMapPinView::placeholderSand() { return QColor::fromRgbF(0.92f, 0.89f, 0.85f, 0.96f); }

QString PhotoMapPinView::countLabel(int count) {
  return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
}

double PhotoMapPinView::countFontSize() const {
  if (bubble_) return countText_.size() < 3 ? 9.5 : 8.5;
  return count_ < 100 ? 10.5 : 9.5;
}

QColor PhotoMapPinView::dotColor() const {
  QColor c = selectedPin_ ? QColor(255, 149, 0) : QColor(48, 176, 199);  // the system's orange and teal
  c.setAlphaF(0.92f);
  return c;
}

void PhotoMapPinView::cancelLoad() {
  if (load_) load_->cancel();
  load_.reset();
}

void PhotoMapPinView::showImage(const QImage& image) {
  image_ = image;
  setNeedsDisplay();
}

void PhotoMapPinView::configure(int count, bool selected, bool isCluster, const std::optional<QString>& photoPath,
                                bool usePhotoBubbles) {
  count_ = count;
  cluster_ = isCluster;
  selectedPin_ = selected;
  countText_ = isCluster && count > 1 ? countLabel(count) : QString();
  bubble_ = usePhotoBubbles && photoPath && !photoPath->isEmpty();
  if (bubble_) {
    // Selection outranks clustering for a bubble's size; a dot keeps its size when selected and
    // changes its colours and border instead.
    side_ = selected ? 50 : (isCluster ? 44 : 38);
  } else {
    side_ = isCluster ? (count < 100 ? 32 : 38) : 17;
  }
  setSize({side_ + 2 * kMargin, side_ + 2 * kMargin});
  setNeedsDisplay();
  if (!bubble_) {
    cancelLoad();
    currentPath_.reset();
    image_ = {};
    return;
  }
  // Only a path that already has its picture stops here; one whose load is pending or came back
  // empty is asked for again.
  if (currentPath_ == photoPath && !image_.isNull()) return;  // the thumbnail stays
  currentPath_ = photoPath;
  cancelLoad();
  PhotoMapBubblePinLoader& loader = loader_ ? *loader_ : PhotoMapBubblePinLoader::shared();
  if (std::optional<QImage> cached = loader.cachedImage(*photoPath)) {
    showImage(*cached);
    return;
  }
  image_ = {};
  const QString path = *photoPath;
  std::weak_ptr<bool> alive = alive_;
  // A decode that ends before the call returns answers inside it, before its handle is kept.
  auto answered = std::make_shared<bool>(false);
  load_ = loader.loadThumbnail(path, [this, alive, path, answered](const QImage& image) {
    *answered = true;
    // With the view gone the weak pointer has expired and no member may be touched. Below, a late
    // answer for photo A is dropped once the pin shows photo B.
    if (alive.expired()) return;
    if (currentPath_ != path) return;
    load_.reset();
    if (!image.isNull()) showImage(image);
  });
  // The assignment above ran after the callback's own reset, so a load already answered could
  // otherwise keep isLoading() true.
  if (*answered) load_.reset();
}

void PhotoMapPinView::prepareForReuse() {
  AnnotationView::prepareForReuse();
  cancelLoad();
  currentPath_.reset();
  image_ = {};
  countText_.clear();
}

// The margin takes no clicks: a 38-point bubble answers from 10 to 48 on both axes, and the
// badge's overhang lies outside.
bool PhotoMapPinView::hitTest(QPointF local) const {
  return QRectF(kMargin, kMargin, side_, side_).contains(local);
}

void PhotoMapPinView::paint(QPainter& painter) const {
  const QRectF box(kMargin, kMargin, side_, side_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (bubble_) {
    const double radius = selectedPin_ ? 12 : 9.5;
    // A soft shadow a little below, built from widening translucent rings.
    const double shadowOpacity = selectedPin_ ? 0.44 : 0.28;
    const int rings = selectedPin_ ? 5 : 3;
    painter.setPen(Qt::NoPen);
    for (int i = rings; i >= 1; --i) {
      // The rings overlap, so each gets a share of the opacity: 0.28 with 3 rings gives an alpha
      // of 17 each, adding up towards the middle.
      painter.setBrush(QColor(0, 0, 0, int(255 * shadowOpacity / (rings + 1))));
      painter.drawRoundedRect(box.translated(0, 3).adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(box, placeholderSand());
    if (!image_.isNull()) {
      // Aspect fill.
      const QSizeF fitted = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      // A 140 × 105 picture in a 38-point box becomes about 50.7 × 38, and the clip cuts some 6.3
      // points off left and right.
      const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
      painter.drawImage(target, image_);
    }
    painter.restore();
    const double border = selectedPin_ ? 2.6 : 2;
    QColor white(255, 255, 255);
    white.setAlphaF(0.96f);
    painter.setPen(QPen(selectedPin_ ? accentOrange() : white, border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    if (!countText_.isEmpty()) {
      const double w = badgeWidth();
      // A 20-wide badge sticks out 5.6 points to the right and 4.48 below the bubble, within the
      // 10-point margin.
      const QRectF badge(kMargin + side_ - 0.72 * w, kMargin + side_ - 11.52, w, 16);
      QColor fill = accentOrange();
      fill.setAlphaF(0.96f);
      QColor edge(255, 255, 255);
      edge.setAlphaF(0.9f);
      painter.setPen(QPen(edge, 1));
      painter.setBrush(fill);
      painter.drawRoundedRect(badge, 8, 8);
      painter.setFont(DS::Font::system(countFontSize(), QFont::Bold));
      painter.setPen(Qt::white);
      painter.drawText(QRectF(badge.x(), badge.y() + 1.5, w, 14), Qt::AlignCenter, countText_);
    }
    return;
  }
  // Dot.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, int(255 * 0.22 / 3)));
  for (int i = 3; i >= 1; --i) painter.drawEllipse(box.translated(0, 2).adjusted(-i, -i, i, i));
  QColor border(255, 255, 255);
  border.setAlphaF(selectedPin_ ? 0.95f : 0.75f);
  const double width = selectedPin_ ? 2 : 1;
  painter.setPen(QPen(border, width));
  painter.setBrush(dotColor());
  painter.drawEllipse(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
  if (!countText_.isEmpty()) {
    painter.setFont(DS::Font::system(countFontSize(), QFont::Bold));
    painter.setPen(Qt::white);
    // Leaves a band 14 points high in the middle: 9 points off top and bottom at side 32, 12 at
    // side 38.
    const double inset = std::max((side_ - 14) / 2, 1.0);
    painter.drawText(box.adjusted(1, inset, -1, -inset), Qt::AlignCenter, countText_);
  }
}
