/*
 * Paints tile pieces through a cache of copies already scaled to their size in device pixels.
 * Pieces that need no scaling are drawn directly, cached ones are copied, and new ones are scaled
 * until the frame's time runs out. The cache holds for one zoom value and is emptied when that
 * changes.
 */
#include "ScaledTileCache.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace mapcanvas {

namespace {
constexpr double kBudgetMs = 4;
}  // namespace

void ScaledTileCache::draw(QPainter& painter, const std::vector<TileLayer::Piece>& pieces, double zoom, bool zooming,
                           bool still) {
  if (zooming) {
    images_.clear();
    zoom_ = -1;
    TileLayer::drawPieces(painter, pieces, false);
    return;
  }
  if (zoom != zoom_) {
    images_.clear();
    zoom_ = zoom;
  }
  QSet<Key> used;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QElapsedTimer spent;
  spent.start();
  for (const TileLayer::Piece& piece : pieces) {
    const QRectF source = piece.source.isNull() ? QRectF(piece.image.rect()) : piece.source;
    // In device pixels: a target 300.4 wide at a ratio of 2 becomes 601.
    const QSize size(int(std::lround(piece.target.width() * dpr)), int(std::lround(piece.target.height() * dpr)));
    if (size.isEmpty()) continue;
    if (size == source.size().toSize() && source.topLeft() == QPointF()) {
      painter.drawImage(piece.target.topLeft(), piece.image);
      continue;
    }
    // cacheKey() changes with the image's contents, so a replaced tile gets a fresh copy.
    const Key key{piece.image.cacheKey(), source, size};
    used.insert(key);
    auto it = images_.find(key);
    if (it == images_.end()) {
      // Checked before each scaling, so the last one begun may run past the budget.
      if (spent.nsecsElapsed() > kBudgetMs * 1e6) {
        // Out of time this frame: filtered on the fly when still, unfiltered while moving.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, still);
        painter.drawImage(piece.target, piece.image, source);
        painter.restore();
        continue;
      }
      QImage scaled(size, piece.image.format());
      {
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(), QSizeF(size)), piece.image, source);
      }
      // Set only now, because the painter above works in device pixels.
      scaled.setDevicePixelRatio(dpr);
      it = images_.insert(key, scaled);
    }
    painter.drawImage(piece.target.topLeft(), *it);
  }
  // What panned out of view goes once there is twice a screen's worth.
  if (images_.size() > 2 * used.size() + 16) {
    // With 20 tiles used this frame, the sweep starts at 57 held.
    for (auto it = images_.begin(); it != images_.end();) it = used.contains(it.key()) ? std::next(it) : images_.erase(it);
  }
}

qint64 ScaledTileCache::bytes() const {
  qint64 total = 0;
  for (const QImage& image : images_) total += image.sizeInBytes();
  return total;
}

}  // namespace mapcanvas
