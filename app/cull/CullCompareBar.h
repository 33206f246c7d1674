#pragma once

#include "CullHitMap.h"

#include <QPointer>
#include <QWidget>

class CullShortcutSettings;
class NativeCullStore;

// The bar under the compare view: the current photo's name and time, the keep / reject /
// clear buttons, the star row, and the way back to the single-photo loupe.
class CullCompareBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 58;

  CullCompareBar(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);

  const CullHitMap& hits() const { return hits_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  qreal paintDecisionButtons(QPainter& p, const QRectF& rect, bool dark);
  qreal paintStarRow(QPainter& p, qreal x, qreal centreY, bool dark);

  QPointer<NativeCullStore> store_;
  CullShortcutSettings& shortcuts_;
  CullHitMap hits_;
};
