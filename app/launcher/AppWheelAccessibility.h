#pragma once

// How the app wheel's card speaks to assistive technologies: the card is a group named by the
// photo's file name whose children are buttons it paints itself — each application tile
// ("用 … 打开"), the "+" and, while the drawer is open, its four actions — each with a press
// action that does what a click does.
class AppWheelAccessibility {
 public:
  // Installs the factory once per process.
  static void install();
};
