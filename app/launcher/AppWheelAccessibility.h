#pragma once

class AppWheelActionPanel;

// How the app wheel's card speaks to assistive technologies: the card is a group named by the
// photo's file name whose children are buttons it paints itself — each application tile (named
// by the application, described "用 … 打开"), the "+" ("更多操作") and, while the drawer is open,
// its four actions — each with a press action that does what a click does.
class AppWheelAccessibility {
 public:
  static void install(AppWheelActionPanel* panel);
};
