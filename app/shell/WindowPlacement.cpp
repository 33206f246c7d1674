#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The rectangle moved, not resized, just as far as brings it inside `area` (its top-left edge
// first where it is larger).
QPoint inside(QRect r, const QRect& area) {
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  r.moveLeft(std::max(r.left(), area.left()));
  r.moveTop(std::max(r.top(), area.top()));
  return r.topLeft();
}

QSize grown(QSize size, const QMargins& m) { return size + QSize(m.left() + m.right(), m.top() + m.bottom()); }

}  // namespace

WindowPlacement::Fit WindowPlacement::fit(QSize wanted, QSize minimum, const QMargins& frame, const QRect& available,
                                          QPoint frameTopLeft) {
  if (available.width() <= 0 || available.height() <= 0) return {wanted, minimum, frameTopLeft};
  const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
  Fit out{wanted.boundedTo(room), minimum.boundedTo(room), {}};
  out.frameTopLeft = inside(QRect(frameTopLeft, grown(out.size, frame)), available);
  return out;
}

QPoint WindowPlacement::centred(QSize frameSize, const QRect& over, const QRect& available) {
  QRect r(QPoint(), frameSize);
  r.moveCenter(over.center());
  return available.isEmpty() ? r.topLeft() : inside(r, available);
}

WindowPlacement::Sources WindowPlacement::windowSystem() {
  return {[](const QWidget& w) {
            const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
            return screen ? screen->availableGeometry() : QRect();
          },
          [](const QWidget& w) {
            const QRect frame = w.frameGeometry(), inner = w.geometry();
            return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                            frame.bottom() - inner.bottom());
          }};
}

WindowPlacement::WindowPlacement(QWidget* window, QSize wanted, QSize minimum, Sources sources)
    : QObject(window), window_(window), wanted_(wanted), minimum_(minimum), sources_(std::move(sources)) {
  window->installEventFilter(this);
}

WindowPlacement* WindowPlacement::keepFitted(QWidget* window, QSize wanted, QSize minimum, Sources sources) {
  if (!window) return nullptr;
  if (auto* old = window->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
  auto* placement = new WindowPlacement(window, wanted, minimum, std::move(sources));
  placement->refit();
  return placement;
}

void WindowPlacement::refit() {
  const QMargins frame = sources_.frame(*window_);
  fittedFrame_ = frame;
  // Maximised or full screen, the window manager fits it.
  if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QPoint frameTopLeft = window_->geometry().topLeft() - QPoint(frame.left(), frame.top());
  // Fitted again later, it keeps the size it has, no larger than the room (the user may have
  // made it smaller meanwhile).
  const Fit f = fit(fitted_ ? window_->size() : wanted_, minimum_, frame, sources_.available(*window_), frameTopLeft);
  fitted_ = true;
  fitting_ = true;
  window_->setMinimumSize(f.minimum);
  window_->resize(f.size);
  // A window's position is its frame's.
  if (window_->isWindow() && f.frameTopLeft != frameTopLeft) window_->move(f.frameTopLeft);
  fitting_ = false;
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
  // The window manager's frame arrives as the window is moved into it, or resized with it.
  const QEvent::Type type = event->type();
  if (watched == window_ && !fitting_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
      sources_.frame(*window_) != fittedFrame_) {
    refit();
  }
  return false;
}

void WindowPlacement::centreOver(QWidget* window, const QWidget& anchor, const Sources& sources) {
  if (!window) return;
  const QMargins frame = sources.frame(anchor);
  const QPoint at = centred(grown(window->size(), frame), anchor.frameGeometry(), sources.available(anchor));
  window->move(at);
}
