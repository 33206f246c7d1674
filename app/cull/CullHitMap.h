#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QEvent;
class QWidget;
#include <vector>

// The clickable places of a painted view, recorded while it paints: each an id, a rectangle,
// an action and a tooltip. The place painted last lies on top.
class CullHitMap {
 public:
  struct Hit {
    QString id;
    QRectF rect;
    std::function<void()> action;
    QString tooltip;
  };

  void clear() { hits_.clear(); }
  void add(QString id, const QRectF& rect, std::function<void()> action = {}, QString tooltip = {});
  // The topmost place under the point, or none.
  const Hit* at(const QPointF& point) const;
  const Hit* find(const QString& id) const;
  // Runs the action of the topmost place under the point; false when there is none.
  bool click(const QPointF& point) const;
  const std::vector<Hit>& hits() const { return hits_; }
  // Answers a tooltip event of `widget` with the tooltip of the place under the pointer;
  // false for any other event.
  bool handleToolTip(QWidget* widget, QEvent* event) const;

 private:
  std::vector<Hit> hits_;
};
