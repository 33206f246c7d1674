#pragma once

#include "TabTourCatalog.h"
#include "TabTourGeometry.h"

#include "design/KeyRouter.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "TabTourBubble.h"

// One step of a workspace's tour over the whole window content: a dark scrim with a rounded
// hole over the step's anchored view, an accent ring round the hole (and a pulsing one round a
// single control), and the step's bubble beside it. Return, Space, Enter or → go forward, ←
// back, Esc ends the tour; while it is shown no shortcut of a workspace takes these keys
// first, and the key that ends the tour goes no further. The overlay takes every click outside
// the bubble, inside the hole too, and moves the tour forward: nothing under it receives one.
// The host keeps the step index and removes the overlay when the tour ends.
class NativeTabTourOverlay : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(int)> onStep;  // show that step (the host clamps it)
    std::function<void()> onFinish;   // the tour ended
  };

  NativeTabTourOverlay(NativeTab tab, int stepIndex, Actions actions, QWidget* parent);
  ~NativeTabTourOverlay() override;

  NativeTab tab() const { return tab_; }
  int stepIndex() const { return stepIndex_; }
  // The step shown: the index kept within the tour.
  int safeIndex() const;
  void setStep(NativeTab tab, int stepIndex);
  const TabTourGeometry::Layout& currentLayout() const { return layout_; }
  TabTourBubble* bubble() const { return bubble_; }
  qreal measuredBubbleHeight() const { return measuredBubbleHeight_; }

  void advance();
  void back();
  void finish();
  // Takes the overlay off the screen: it stops taking keys and clicks at once, fades out and
  // deletes itself (at once with reduce motion).
  void leave();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildBubble();
  void relayout();
  bool keysApply(const QKeyEvent& event) const;
  static bool isTourKey(const QKeyEvent& event);
  void fade(QWidget* widget, bool in);
  void shutDown();
  bool takesClickAbove(QObject* watched, QEvent* event);

  NativeTab tab_;
  int stepIndex_;
  Actions actions_;
  TabTourGeometry::Layout layout_;
  qreal measuredBubbleHeight_ = TabTourGeometry::kDefaultBubbleHeight;
  QPointer<TabTourBubble> bubble_;
  bool shutDown_ = false;
  QVariantAnimation pulse_;
  qreal pulseProgress_ = 0;
  std::optional<KeyRouter::Token> keys_;
  bool finished_ = false;
};
