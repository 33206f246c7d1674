#pragma once

#include "bursts/BurstPreviewExposureStats.h"

#include <QWidget>

#include <optional>

// The exposure aid under the stage: the 64-bin histogram of the focused frame's rendered
// preview and its near-white and near-black shares, saying what it is drawn from and that it
// rejects nothing.
class BurstExposureAssistBar : public QWidget {
  Q_OBJECT
 public:
  explicit BurstExposureAssistBar(QWidget* parent = nullptr);

  void setStats(const std::optional<BurstPreviewExposureStats>& stats);
  const std::optional<BurstPreviewExposureStats>& stats() const { return stats_; }
  // The capsule heights drawn for the bins.
  QList<qreal> barHeights() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<BurstPreviewExposureStats> stats_;
};
