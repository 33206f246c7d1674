#include "GalleryScrollActivity.h"

#include <QTimer>

namespace {
bool scrolling = false;

QTimer& settleTimer() {
  static QTimer* timer = [] {
    auto* t = new QTimer;  // lives as long as the program
    t->setSingleShot(true);
    t->setInterval(GalleryScrollActivity::kSettleMs);
    QObject::connect(t, &QTimer::timeout, [] { scrolling = false; });
    return t;
  }();
  return *timer;
}
}  // namespace

bool GalleryScrollActivity::isScrolling() { return scrolling; }

void GalleryScrollActivity::markScrolling() {
  scrolling = true;
  settleTimer().start();
}
