/*
 * Computes the geometry of a list whose rows swell near the pointer. The pointer and the selected
 * row set targets; step() eases the weights and the pill towards them and tells whether another
 * frame is needed. The weights are the input for the static functions, which turn them into
 * offsets, transforms and widths and keep no state. The row count has to be set first, since
 * step() moves one weight per row.
 */
#include "DockMagnificationModel.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

qreal DockMagnificationModel::preferredHeight(int count) { return count <= 0 ? 0 : count * kRowStride + 10; }

qreal DockMagnificationModel::rowWidth(qreal listWidth) { return std::max<qreal>(listWidth, 120) - 4; }

qreal DockMagnificationModel::targetWeight(std::optional<qreal> pointerY, int row) {
  if (!pointerY) return 0;
  const qreal d = std::abs(*pointerY - rowCentre(row));
  if (d >= kInfluenceRadius) return 0;
  const qreal c = std::cos(d / kInfluenceRadius * M_PI / 2);
  return c * c;
}

std::vector<qreal> DockMagnificationModel::neighbourOffsets(const std::vector<qreal>& weights) {
  const int n = static_cast<int>(weights.size());
  std::vector<qreal> offsets(weights.size(), 0);
  if (n < 2) return offsets;
  for (int i = 0; i < n; ++i) {
    qreal sum = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      // 1 for the next row, 0.58 two rows away, 0.16 three away and 0 from four on.
      const qreal falloff = std::max<qreal>(0, 1 - 0.42 * (std::abs(i - j) - 1));
      const qreal push = falloff * weights[static_cast<size_t>(j)] * kNeighborSpread;
      sum += j < i ? push : -push;
    }
    offsets[static_cast<size_t>(i)] = sum;
  }
  return offsets;
}

QTransform DockMagnificationModel::magnification(qreal weight, qreal rowWidth) {
  const qreal anchorX = 0.14 * rowWidth;
  const qreal anchorY = kRowHeight / 2;
  const qreal scale = 1 + kMaxScaleBoost * weight;
  return QTransform()
      .translate(anchorX + kMaxRightShift * weight, anchorY)
      .scale(scale, scale)
      .translate(-anchorX, -anchorY);
}

qreal DockMagnificationModel::fittedRowWidth(qreal weight, qreal rowWidth) {
  if (weight <= 0.001) return rowWidth;
  const qreal anchorX = 0.14 * rowWidth;
  const qreal scale = 1 + kMaxScaleBoost * weight;
  // Solves magnification() for the width whose right end lands on rowWidth: at 200 and weight 1,
  // 28 + (172 - 7.5) / 1.145 is about 171.7.
  return anchorX + (rowWidth - anchorX - kMaxRightShift * weight) / scale;
}

std::optional<int> DockMagnificationModel::rowAt(qreal y, int count) {
  std::optional<int> best;
  qreal bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const qreal d = std::abs(y - rowCentre(i));
    if (!best || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  // Centres are 34 apart, so between two rows the distance is at most 17; the limit matters above
  // the first row and below the last.
  if (!best || bestDistance > kHitRadius) return std::nullopt;
  return best;
}

double DockMagnificationModel::tickInterval(double now, double previous) {
  if (previous <= 0) return 1.0 / 120;
  return std::clamp(now - previous, 0.004, 0.05);
}

void DockMagnificationModel::setRowCount(int count) {
  if (count == rowCount()) return;
  weights_.assign(static_cast<size_t>(std::max(count, 0)), 0);
}

void DockMagnificationModel::setSelectedRow(std::optional<int> row) {
  selectedRow_ = row;
  if (!row) {
    pillPlaced_ = false;  // the next selection appears in place
    return;
  }
  targetPillY_ = rowTop(*row);
  if (!pillPlaced_ || currentPillY_ < 0) {
    currentPillY_ = targetPillY_;
    pillPlaced_ = true;
  }
}

bool DockMagnificationModel::step(double dt) {
  // Fractions of the remaining distance kept per second, so the easing is frame-rate free.
  const double keep = std::pow(pointerY_ ? 5e-5 : 5e-4, dt);
  const double keepPill = std::pow(1e-8, dt);
  bool rowsMoving = false;
  for (int i = 0; i < rowCount(); ++i) {
    qreal& w = weights_[static_cast<size_t>(i)];
    const qreal target = targetWeight(pointerY_, i);
    const qreal next = w + (1 - keep) * (target - w);
    // Easing alone would never arrive, so the last 0.002 is jumped and step() can come to report
    // rest.
    if (std::abs(target - next) > 0.002) {
      w = next;
      rowsMoving = true;
    } else {
      w = target;
    }
  }
  if (targetPillY_ >= 0) {
    const qreal next = currentPillY_ + (1 - keepPill) * (targetPillY_ - currentPillY_);
    if (std::abs(targetPillY_ - next) > 0.15) {
      currentPillY_ = next;
      return true;
    }
    currentPillY_ = targetPillY_;
  }
  return rowsMoving;
}
