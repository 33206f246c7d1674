#pragma once

#include "CullHitMap.h"

#include <QPointer>
#include <QWidget>

class CullDecisionButtons;
class CullShortcutSettings;
class CullStarRow;
class NativeCullStore;

// The bar under the compare view: the current photo's name and time, the keep / reject /
// clear buttons, the star row, and the way back to the single-photo loupe.
class CullCompareBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 58;

  CullCompareBar(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);

  const CullHitMap& hits() const { return hits_; }
  CullDecisionButtons* decisions() const { return decisions_; }
  CullStarRow* stars() const { return stars_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The name block's width, and where the way back begins.
  qreal nameWidth() const;
  QRectF backRect() const;
  qreal hintWidth() const;

  QPointer<NativeCullStore> store_;
  CullHitMap hits_;
  CullDecisionButtons* decisions_ = nullptr;
  CullStarRow* stars_ = nullptr;
};
