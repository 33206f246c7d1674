/*
 * Gives gallery tests a folder for their pictures and a laid-out window that is already on show.
 */
#include "GalleryCanvas.h"

#include <QApplication>
#include <QDir>

QString galleryDir() {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../design-gallery");
  QDir().mkpath(dir);
  return QDir::cleanPath(dir);
}

std::unique_ptr<QWidget> canvas(const std::function<void(QVBoxLayout*)>& fill, int width) {
  auto host = std::make_unique<QWidget>();
  host->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(host.get());
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  fill(layout);
  // The width is fixed before adjustSize so the height is worked out for it; processEvents then
  // lets the pending show and layout work run before the caller gets the window.
  host->setFixedWidth(width);
  host->adjustSize();
  host->show();
  QApplication::processEvents();
  return host;
}

QHBoxLayout* row(QVBoxLayout* into, int spacing, std::initializer_list<QWidget*> widgets) {
  auto* h = new QHBoxLayout;
  h->setSpacing(spacing);
  for (QWidget* child : widgets) h->addWidget(child);
  h->addStretch();
  into->addLayout(h);
  return h;
}
