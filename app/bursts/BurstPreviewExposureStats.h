#pragma once

#include <QList>
#include <QString>

// The brightness histogram and clipping shares of the rendered preview of one frame.
struct BurstPreviewExposureStats {
  static inline const QString honestSourceDisclosure =
      QStringLiteral("预览曝光辅助（基于渲染预览图，非 RAW 原始传感器直方图）");

  // 64 bins, each divided by the tallest (all 0 when nothing was counted).
  QList<double> lumaBins;
  // Percentages of the sampled pixels whose red, green and blue are all ≥ 250, or all ≤ 5.
  double highlightClipPercent = 0;
  double shadowClipPercent = 0;
  int samplePixelWidth = 0;
  int samplePixelHeight = 0;
  QString sourceDisclosure = honestSourceDisclosure;

  // "高光近白约 …% · 暗部近黑约 …%（采样 W×H 预览图；不触发任何自动淘汰）"
  QString clippingText() const;

  bool operator==(const BurstPreviewExposureStats&) const = default;
};
