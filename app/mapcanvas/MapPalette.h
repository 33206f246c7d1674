#pragma once

#include <QColor>

namespace mapcanvas {

// The base map's colours: a calm paper atlas in the light appearance, a night map with city lights
// in the dark one. Photos and routes on top carry the colour; the map stays quiet.
struct MapPalette {
  QColor sea;
  QColor seaDeep;     // open ocean in the Earth picture
  QColor seaShallow;  // continental shelves
  QColor land;
  QColor landGreen;   // forest in the Earth picture
  QColor landBright;  // desert
  QColor ice;
  QColor lights;      // city lights at night
  QColor coast;
  QColor border;
  QColor stateBorder;
  QColor river;
  QColor graticule;
  QColor label;
  QColor labelHalo;
  QColor cityDot;

  static const MapPalette& light();
  static const MapPalette& dark();
  static const MapPalette& forAppearance(bool dark) { return dark ? MapPalette::dark() : light(); }
};

}  // namespace mapcanvas
