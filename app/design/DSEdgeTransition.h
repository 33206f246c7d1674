#pragma once

#include "design/DSAnimation.h"

#include <QObject>
#include <QRect>
#include <QVariantAnimation>

class QGraphicsOpacityEffect;
class QWidget;

// A widget that comes in from one edge of its parent and goes back out the same way, fading
// as it moves (toasts and notices). Its owner says where it rests; the transition moves it
// between there and just past the edge, and hides it once it is out.
class DSEdgeTransition : public QObject {
  Q_OBJECT
 public:
  // `edge` is Qt::TopEdge or Qt::BottomEdge.
  DSEdgeTransition(QWidget* target, Qt::Edge edge);

  // Where the widget stands while shown, in its parent's coordinates.
  void setRestGeometry(const QRect& rest);
  const QRect& restGeometry() const { return rest_; }
  // Shows the widget and moves it in; nothing happens while it is in or coming in.
  void enter(const DSAnimation& motion);
  // Moves it out and hides it; nothing happens while it is out or going out.
  void leave(const DSAnimation& motion);
  bool isPresented() const { return presented_; }
  // 0 out of sight past the edge, 1 at rest.
  qreal progress() const { return progress_; }
  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

 private:
  void run(qreal to, const DSAnimation& motion);
  void apply();

  QWidget* target_;
  Qt::Edge edge_;
  QRect rest_;
  bool presented_ = false;
  qreal progress_ = 0;
  QVariantAnimation animation_;
  QGraphicsOpacityEffect* fade_;
};
