#pragma once

#include <QMargins>
#include <QRectF>

class QPainter;
class QWidget;

// The keyboard focus ring: the accent around the control that has the keyboard. install() puts
// it around any focused control, in either appearance, drawn just outside the control's outline
// so it shows on filled buttons too; a control that marks what it acts on inside itself (the
// focused card of a grid, a row of a list) draws its own with paint() and says so with
// drawnBy(). The ring shows when the focus came from the keyboard (Tab, a key, a page handing
// it on after a key) and on text fields always; a click that focuses a button shows none.
class DSFocusRing {
 public:
  // The ring drawn inside `rect`, for controls that draw their own.
  static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius);

  // Once for the application: the shared ring follows the keyboard focus from then on, and
  // Tab passes over the scroll areas that hold a page (a click still gives them the focus).
  static void install();
  // `control` draws its focus itself; the shared ring leaves it alone.
  static void drawnBy(QWidget* control);
  // The outline of `control` the ring follows: its corner radius (kCapsule for half its height;
  // without one 8, at most half the height), inside the control's rectangle by `inset` where the
  // control keeps room around what it draws.
  static constexpr qreal kCapsule = -1;
  static void setShape(QWidget* control, qreal cornerRadius, const QMargins& inset = {});

  // The control the shared ring is around on screen now, if any.
  static QWidget* ringedControl();
  // Whether the keyboard moved the focus last (a key since the last click): what a control that
  // draws its own ring asks before ringing itself as a whole.
  static bool keyboardDriven();
};
