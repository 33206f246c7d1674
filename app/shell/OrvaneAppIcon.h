#pragma once

#include <QIcon>

// The application's own icon, shown by the window manager, the sidebar brand and the
// startup view.
class OrvaneAppIcon {
 public:
  static QIcon icon();
};
