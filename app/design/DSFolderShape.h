#pragma once

#include <QPainterPath>
#include <QRectF>

// The outlines of a drawn folder: the back with its raised tab on the left, and the front
// flap with a lower, wider tab.
class DSFolderShape {
 public:
  static QPainterPath back(const QRectF& rect);
  static QPainterPath frontFlap(const QRectF& rect);

 private:
  struct Tab {
    qreal corner, tabStart, tabWidth, bodyTop;  // fractions
    qreal lineBack, firstEnd, firstControl, secondControl, secondBack, firstEndY;
  };
  static QPainterPath outline(const QRectF& rect, const Tab& tab);
};
