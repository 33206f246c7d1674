#pragma once

#include "CullPhoto.h"
#include "CullSpinnerTick.h"

#include "design/DSAccessibleItems.h"

#include <QHash>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class CullImageSlot;
class DSSpringValue;
class NativeCullStore;

// The cover-flow strip of every photo of the open session under the loupe. The photo in
// focus (the hovered one, else the current one) is large, raised and faces the viewer; the
// others turn about the vertical axis, shrink, fade and sink with their distance from it.
// Only the cells near the visible part are drawn and loaded. A click opens the photo; each
// cell shows its flag dot, its rating and a crown on its group's best candidate. When a
// session opens, the first thumbnails are fetched ahead, a few at a time.
class CullCoverFlowFilmstrip : public QWidget, public DSAccessibleItemSource {
  Q_OBJECT
 public:
  static constexpr qreal kHeight = 118;
  static constexpr qreal kCell = 72;
  static constexpr qreal kSpacing = 4;
  static constexpr qreal kPaddingH = 28;
  static constexpr qint64 kThumbSize = 240;
  static constexpr int kPrewarmCount = 64;
  static constexpr int kPrewarmWidth = 4;

  // The look of one cell at a distance `delta` from the focus (negative to its left).
  struct Geometry {
    qreal rotation = 0;  // degrees about the vertical axis; negative right of the focus
    qreal scale = 1;
    qreal offsetX = 0;
    qreal offsetY = 0;
    qreal opacity = 1;  // of a cell that is not selected
    qreal shadowRadius = 4;
    qreal shadowY = 2;
    qreal shadowOpacity = 0.12;  // black, for a cell that is not selected
  };
  static Geometry geometry(int delta);
  // Between the two whole distances around a fractional one, as the focus moves.
  static Geometry geometryAt(qreal delta);
  static int zIndex(int delta, bool selected);
  // A Y-axis turn seen in perspective, about the origin, for a cell of side `side`.
  static QTransform perspectiveTurn(qreal degrees, qreal side);

  explicit CullCoverFlowFilmstrip(NativeCullStore& store, QWidget* parent = nullptr);
  ~CullCoverFlowFilmstrip() override;

  // Index in the session's photos of the current photo; 0 without one.
  int activeIndex() const;
  std::optional<int> hoveredIndex() const { return hoveredIndex_; }
  int focusIndex() const { return hoveredIndex_.value_or(activeIndex()); }
  qsizetype photoCount() const { return static_cast<qsizetype>(photos_.size()); }
  qreal scrollOffset() const;
  // Where a cell is drawn (its transformed outline's bounds), for tests.
  QRectF cellBounds(int index) const;
  // The prewarm's most loads at once and the number it asked for, since the session opened.
  int prewarmPeak() const { return prewarmPeak_; }
  int prewarmStarted() const { return prewarmStarted_; }

  // Fetches the first thumbnails of the session, kPrewarmWidth at a time.
  QCoro::Task<> prewarmThumbnails();

  // The cells drawn, each a button named by its file name; a press opens the photo.
  std::vector<DSAccessibleItem> accessibleItems() const override;
  bool isSpinning() const { return spinTick_.isRunning(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void reloadPhotos();
  void currentPathChanged();
  void setHovered(std::optional<int> index);
  void centreOn(int index, bool animated);
  qreal maxScroll() const;
  qreal baseCentreX(int index) const;
  QTransform cellTransform(int index) const;
  std::optional<int> cellAt(const QPointF& point) const;
  std::optional<QString> currentPath() const;
  CullImageSlot& slot(const QString& path);
  void restartPrewarm();
  // The cells drawn: those near the visible part, turned cells overhanging included.
  std::pair<int, int> drawnRange() const;

  QPointer<NativeCullStore> store_;
  std::vector<CullPhoto> photos_;
  QHash<QString, int> indexOf_;
  std::optional<int> hoveredIndex_;
  std::unique_ptr<DSSpringValue> focus_;   // the focus index, moving as a spring
  std::unique_ptr<DSSpringValue> scroll_;  // the scroll offset
  QHash<QString, std::shared_ptr<CullImageSlot>> slots_;
  std::optional<QString> sessionId_;
  quint64 prewarmGeneration_ = 0;
  int prewarmPeak_ = 0;
  int prewarmStarted_ = 0;
  CullSpinnerTick spinTick_{this};
};
