#pragma once

#include "design/DSAnimation.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class DSSpringValue;
class QGraphicsOpacityEffect;
class QWidget;

// A floating widget (a toast) that rises in from its host's bottom edge with a fade, on a
// spring, and leaves the same way; the owner says where it rests. Given Qt::TopEdge it comes
// down from the top edge instead (a notice). Reduced motion places it at once.
class DSBottomSlide : public QObject {
 public:
  DSBottomSlide(QWidget& widget, std::function<QRect()> resting, const DSAnimation& motion,
                Qt::Edge edge = Qt::BottomEdge);

  // Brings it in; `again` starts the entrance over from the edge (a toast replacing another).
  void enter(bool again = false);
  // Takes it out; it is hidden once out of sight.
  void leave();
  // Places it for its progress now, e.g. after the host was resized.
  void place();
  // 0 out of sight, 1 resting.
  qreal presence() const;
  bool isEntered() const { return entered_; }

 private:
  QPointer<QWidget> widget_;
  std::function<QRect()> resting_;
  DSSpringValue* presence_;
  QGraphicsOpacityEffect* fade_;
  Qt::Edge edge_;
  bool entered_ = false;
};
