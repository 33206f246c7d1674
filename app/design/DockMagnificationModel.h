#pragma once

#include <QTransform>

#include <optional>
#include <vector>

// The numbers behind the magnifying dock list: where rows rest, how much each grows near
// the pointer, how far it pushes its neighbours, and where the selection pill glides.
// Rows are counted from the top, y grows downwards.
class DockMagnificationModel {
 public:
  static constexpr qreal kRowHeight = 31;
  static constexpr qreal kRowStride = 34;
  static constexpr qreal kTopPad = 5;
  static constexpr qreal kInfluenceRadius = 82;
  static constexpr qreal kMaxScaleBoost = 0.145;
  static constexpr qreal kMaxRightShift = 7.5;
  static constexpr qreal kNeighborSpread = 4.4;
  static constexpr qreal kHitRadius = 24.48;

  // 0 for no rows, else 34 per row plus 10.
  static qreal preferredHeight(int count);
  static qreal rowTop(int row) { return row * kRowStride + kTopPad; }
  static qreal rowCentre(int row) { return rowTop(row) + kRowHeight / 2; }
  // Row width for a list of the given width.
  static qreal rowWidth(qreal listWidth);
  // cos² falloff: 1 on the row's centre, 0.5 at 41 points, 0 from 82 points on.
  static qreal targetWeight(std::optional<qreal> pointerY, int row);
  // Vertical push of every row by the weights of the others (down from rows above).
  static std::vector<qreal> neighbourOffsets(const std::vector<qreal>& weights);
  // Grows a row (or the pill) of the given width about a point near its leading edge.
  static QTransform magnification(qreal weight, qreal rowWidth);
  // The width a row is drawn at under magnification(weight, rowWidth) so that, grown and
  // shifted right, it still ends at rowWidth: its count badge never leaves the sidebar.
  static qreal fittedRowWidth(qreal weight, qreal rowWidth);
  // The row whose centre is nearest to y (the upper one on a tie) when within reach.
  static std::optional<int> rowAt(qreal y, int count);
  // Seconds since the previous tick, kept within 4 to 50 ms; 1/120 s without one.
  static double tickInterval(double now, double previous);

  void setRowCount(int count);
  int rowCount() const { return static_cast<int>(weights_.size()); }
  void setPointer(std::optional<qreal> y) { pointerY_ = y; }
  std::optional<qreal> pointer() const { return pointerY_; }
  // The first selected row, or none. The pill jumps on first placement and glides later.
  void setSelectedRow(std::optional<int> row);
  std::optional<int> selectedRow() const { return selectedRow_; }
  qreal pillY() const { return currentPillY_; }

  // Eases weights and pill towards their targets; true while anything still moves.
  bool step(double dt);

  const std::vector<qreal>& weights() const { return weights_; }
  qreal weight(int row) const { return weights_[static_cast<size_t>(row)]; }

 private:
  std::vector<qreal> weights_;
  std::optional<qreal> pointerY_;
  std::optional<int> selectedRow_;
  qreal currentPillY_ = -1;
  qreal targetPillY_ = -1;
  bool pillPlaced_ = false;
};
