#pragma once

#include "RGBHistogramData.h"

#include <QWidget>

// The preview inspector's histogram: a caption with a colour legend over a dark panel with
// the luma, red, green and blue curves, or "分析曝光分布…" while there is no data.
class PhotoRGBHistogramView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelHeight = 68;
  static constexpr int kCaptionHeight = 14;
  static constexpr int kSpacing = 6;

  explicit PhotoRGBHistogramView(QWidget* parent = nullptr);

  const RGBHistogramData& data() const { return data_; }
  void setData(RGBHistogramData data);
  // The text the panel shows without data, also when no picture could be measured.
  static QString placeholderText() { return QStringLiteral("分析曝光分布…"); }

  // The outline points of one curve in a panel of width × height: a zero bin stands 1 above
  // the bottom, a full one 6 below the top.
  static QList<QPointF> curvePoints(const QList<qreal>& heights, qreal width, qreal height);

  QSize sizeHint() const override { return {272, kCaptionHeight + kSpacing + kPanelHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RGBHistogramData data_;
};
