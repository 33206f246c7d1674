#include "CullHitMap.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

void CullHitMap::add(QString id, const QRectF& rect, std::function<void()> action, QString tooltip) {
  hits_.push_back({std::move(id), rect, std::move(action), std::move(tooltip)});
}

const CullHitMap::Hit* CullHitMap::at(const QPointF& point) const {
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (it->rect.contains(point)) return &*it;
  }
  return nullptr;
}

const CullHitMap::Hit* CullHitMap::find(const QString& id) const {
  for (const Hit& hit : hits_) {
    if (hit.id == id) return &hit;
  }
  return nullptr;
}

bool CullHitMap::click(const QPointF& point) const {
  const Hit* hit = at(point);
  if (!hit || !hit->action) return false;
  // The action may repaint the view and so rebuild this map: run a copy.
  const std::function<void()> action = hit->action;
  action();
  return true;
}

bool CullHitMap::handleToolTip(QWidget* widget, QEvent* event) const {
  if (event->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(event);
  const Hit* hit = at(help->pos());
  if (hit && !hit->tooltip.isEmpty()) {
    QToolTip::showText(help->globalPos(), hit->tooltip, widget);
  } else {
    QToolTip::hideText();
  }
  return true;
}
