#include "TabTourAnchorStore.h"

#include "TabTourActivationState.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

const char* const kAnchorProperty = "tabTourAnchor";

// Reports one anchored view's frame one event-loop turn after it settles.
class AnchorProbe : public QObject {
 public:
  AnchorProbe(QWidget* view, const QString& id, QWidget* extent)
      : QObject(view), view_(view), extent_(extent), id_(id) {
    view->installEventFilter(this);
    // A tour starting finds the views already laid out.
    connect(&TabTourActivationState::shared(), &TabTourActivationState::activeChanged, this, [this](bool active) {
      if (active) schedule();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::LayoutRequest:
        if (watched == view_) schedule();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void schedule() {
    if (pending_ || !TabTourActivationState::shared().isActive()) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      report();
    });
  }
  void report() {
    QWidget* view = view_;
    if (!view || !view->window() || !view->window()->isVisible()) return;
    if (view->width() <= 2 || view->height() <= 2) return;
    for (QWidget* w = view; w; w = w->parentWidget()) {
      if (w->isHidden()) return;
      if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()); fade && fade->opacity() <= 0.01) return;
      if (w->isWindow()) break;
    }
    QRectF frame(view->mapTo(view->window(), QPoint(0, 0)), view->size());
    if (extent_ && extent_->isVisible() && extent_->window() == view->window()) {
      frame |= QRectF(extent_->mapTo(view->window(), QPoint(0, 0)), extent_->size());
    }
    TabTourAnchorStore::shared().update(id_, frame);
  }

  QPointer<QWidget> view_;
  QPointer<QWidget> extent_;
  QString id_;
  bool pending_ = false;
};

}  // namespace

TabTourAnchorStore& TabTourAnchorStore::shared() {
  static TabTourAnchorStore* store = new TabTourAnchorStore;  // lives as long as the process
  return *store;
}

void TabTourAnchorStore::update(const QString& id, const QRectF& frame) {
  if (!TabTourActivationState::shared().isActive()) return;
  if (frame.width() <= 2 || frame.height() <= 2) return;
  const auto it = frames_.constFind(id);
  if (it != frames_.constEnd()) {
    const QRectF& old = *it;
    if (std::abs(old.x() - frame.x()) < 0.5 && std::abs(old.y() - frame.y()) < 0.5 &&
        std::abs(old.width() - frame.width()) < 0.5 && std::abs(old.height() - frame.height()) < 0.5) {
      return;
    }
  }
  frames_.insert(id, frame);
  emit framesChanged();
}

void TabTourAnchorStore::clear() {
  if (frames_.isEmpty()) return;
  frames_.clear();
  emit framesChanged();
}

void TabTourAnchorStore::mark(QWidget* view, const QString& id, QWidget* extent) {
  if (!view || view->property(kAnchorProperty).toString() == id) return;
  view->setProperty(kAnchorProperty, id);
  new AnchorProbe(view, id, extent);
}
