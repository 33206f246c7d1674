#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// Where a window goes on its screen. A window manager draws a frame (title bar and borders)
// around each window and tells its size only once the window is shown, sometimes well after:
// the whole frame is kept inside the screen's available area, and the window is fitted again
// whenever the frame reported for it changes.
class WindowPlacement : public QObject {
  Q_OBJECT
 public:
  struct Fit {
    QSize size;     // the window's own, inside its frame
    QSize minimum;
    QPoint frameTopLeft;
  };
  // The wanted size and least size, no larger than `available` less `frame`; the frame's
  // top-left moved from `frameTopLeft` just as far as keeps the whole frame inside. No area
  // known: as asked, where it is.
  static Fit fit(QSize wanted, QSize minimum, const QMargins& frame, const QRect& available, QPoint frameTopLeft);
  // The top-left of a frame of `frameSize` centred over `over`, inside `available`.
  static QPoint centred(QSize frameSize, const QRect& over, const QRect& available);

  // What a placement reads of the window system: a window's screen's available area, and the
  // frame around the window as reported so far.
  struct Sources {
    std::function<QRect(const QWidget&)> available;
    std::function<QMargins(const QWidget&)> frame;
  };
  static Sources windowSystem();

  // Fits `window` now, and again each time its frame changes, for as long as it lives.
  static WindowPlacement* keepFitted(QWidget* window, QSize wanted, QSize minimum, Sources sources = windowSystem());
  // Moves `window`, not shown yet, so that its frame will stand centred over `anchor`'s,
  // inside the available area of `anchor`'s screen (the frame guessed as wide as `anchor`'s).
  static void centreOver(QWidget* window, const QWidget& anchor, const Sources& sources = windowSystem());

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowPlacement(QWidget* window, QSize wanted, QSize minimum, Sources sources);
  void refit();

  QWidget* window_;
  QSize wanted_;
  QSize minimum_;
  Sources sources_;
  QMargins fittedFrame_;
  bool fitted_ = false;
  bool fitting_ = false;
};
