#pragma once

#include "CullHitMap.h"
#include "CullImageSlot.h"
#include "CullSpinnerTick.h"

#include <QPointer>
#include <QWidget>

class CullCompareBar;
class CullShortcutSettings;
class NativeCullStore;
struct CullViewSlots;
struct CullPhoto;

// The two-up stage: the current photo on the left, its partner (the group's best photo, or
// the first other photo when the current one is the best) on the right, each with its
// verdict, score, signals, name and decision; the compare bar under both. A click on a pane
// makes its photo current. It keeps no state of its own.
class CullCompareView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kImageSize = 2200;

  CullCompareView(NativeCullStore& store, CullShortcutSettings& shortcuts, QWidget* parent = nullptr);
  // Puts this view in the cull page's slot.
  static void registerSlot(CullViewSlots& registry);

  const CullHitMap& hits() const { return hits_; }
  CullCompareBar* bar() const { return bar_; }
  // The pane rectangles: the current photo's, then the partner's (or the placeholder).
  QRectF currentPaneRect() const;
  QRectF partnerPaneRect() const;
  // The label and tint of the partner pane for a photo: "栈顶" in green for a best
  // candidate, else "组内对比" in blue.
  static QString partnerLabel(const CullPhoto& photo);
  // A pane's spinner turns while its photo is on its way.
  bool isSpinning() const { return spinTick_.isRunning(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void refresh();
  void paintPane(QPainter& p, const QRectF& rect, const CullPhoto& photo, const QString& label, const QColor& tint,
                 const CullImageSlot& image, bool isCurrent);
  const CullPhoto* photoAt(const QPointF& point) const;

  QPointer<NativeCullStore> store_;
  CullCompareBar* bar_ = nullptr;
  CullImageSlot current_;
  CullImageSlot partner_;
  CullSpinnerTick spinTick_{this};
  bool loadingShown_ = false;
  CullHitMap hits_;
};
