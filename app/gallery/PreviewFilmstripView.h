#pragma once

#include "GalleryStack.h"

#include <QHash>
#include <QImage>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class DSSpringValue;
class NativeGalleryStore;

// The strip of the loaded stacks under the preview's picture: painted tiles of 180-pixel
// thumbnails on a dark glass bar, the current one wider, outlined in the accent colour and
// kept centred; a dot marks a stack with RAW. Only tiles in view load their thumbnail.
class PreviewFilmstripView : public QWidget {
  Q_OBJECT
 public:
  using ImageLoader = std::function<QCoro::Task<QImage>(QUrl)>;
  static constexpr int kHeight = 66;
  static constexpr qreal kTileWidth = 44;
  static constexpr qreal kCurrentTileWidth = 54;
  static constexpr qreal kTileHeight = 48;
  static constexpr qreal kSpacing = 6;
  static constexpr qreal kPadding = 14;
  static constexpr int kThumbnailSize = 180;

  // loader: where thumbnails come from; the program-wide loader when none.
  PreviewFilmstripView(NativeGalleryStore& store, ImageLoader loader = {}, QWidget* parent = nullptr);

  void setStacks(const std::vector<GalleryStack>& stacks, const QString& currentStackID);
  // Moves the mark (and the centring) to another of the strip's stacks.
  void setCurrentStackID(const QString& currentStackID);
  std::function<void(const GalleryStack&)> onSelect;

  const QString& currentStackID() const { return current_; }
  qreal scrollOffset() const { return offset_; }
  bool isScrollAnimating() const { return scroll_.state() == QAbstractAnimation::Running; }
  // A tile's rectangle in content coordinates (before scrolling); empty for an unknown index.
  // While the mark springs from one tile to the next, both are between their two widths.
  QRectF tileRect(int index) const;
  // How far the mark has sprung onto the current tile (0 to 1).
  qreal markProgress() const;
  int tileAt(QPointF point) const;
  // The indexes of the tiles in view.
  std::pair<int, int> visibleRange() const;
  int stackCount() const { return int(stacks_.size()); }
  bool hasImage(const QString& stackId) const { return images_.contains(stackId); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  qreal contentWidth() const;
  qreal maxOffset() const;
  qreal centredOffset() const;
  // How much of the current tile's width and scale a tile has now (0 to 1), and at rest.
  qreal markWeight(int index, bool atRest) const;
  QRectF layoutRect(int index, bool atRest) const;
  void setOffset(qreal offset);
  void centreCurrent(bool animated);
  void loadVisible();
  QCoro::Task<> loadTile(QString stackId, QUrl url);
  QImage renderTile(const GalleryStack& stack, bool selected) const;

  static constexpr qreal kSelectedScale = 1.03;

  NativeGalleryStore& store_;
  ImageLoader loader_;
  std::vector<GalleryStack> stacks_;
  QString current_;
  int currentIndex_ = -1;
  int previousIndex_ = -1;  // the tile the mark springs away from
  DSSpringValue* mark_;
  qreal offset_ = 0;
  bool centredOnce_ = false;
  QVariantAnimation scroll_;
  QHash<QString, QImage> images_;
  // The tiles drawn ("<stack id>", or "<stack id>|current" for the current one's larger form).
  QHash<QString, QImage> tiles_;
  qreal tilesDpr_ = 0;
  QSet<QString> loading_;
};
