/*
 * A translucent black child widget that covers its host on request and follows the host's size
 * through an event filter.
 */
#include "SheetScrim.h"

#include "design/Appearance.h"

#include <QEvent>
#include <QPainter>

SheetScrim::SheetScrim(QWidget& host) : QWidget(&host) {
  setAttribute(Qt::WA_NoSystemBackground);
  host.installEventFilter(this);
  hide();
}

void SheetScrim::cover(bool covering) {
  if (covering) {
    setGeometry(parentWidget()->rect());
    // Siblings created after the scrim would otherwise stack above it.
    raise();
  }
  setVisible(covering);
}

void SheetScrim::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Alpha is out of 255: about 43 percent black in dark mode, 22 in light.
  p.fillRect(rect(), QColor(0, 0, 0, Appearance::shared().isDark() ? 110 : 56));
}

bool SheetScrim::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}
