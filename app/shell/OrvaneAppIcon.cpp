/*
 * Loads the icon from the built-in resources once and hands out copies.
 */
#include "OrvaneAppIcon.h"

// Q_INIT_RESOURCE must be used outside any namespace, hence a free function.
static void initShellResources() { Q_INIT_RESOURCE(shell_resources); }

QIcon OrvaneAppIcon::icon() {
  static const QIcon icon = [] {
    initShellResources();
    return QIcon(QStringLiteral(":/shell/icons/orvane.svg"));
  }();
  return icon;
}
