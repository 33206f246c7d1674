/*
 * Builds the widgets that design tests show: the caller's fill function gets the window's layout
 * and adds rows and surfaces to it.
 */
#include "DesignCanvas.h"

#include "design/DS.h"
#include "design/DSSurfaceFrame.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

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
  // Filling comes before sizing, so adjustSize can fit the height to the contents at the fixed
  // width; processEvents then delivers the show and layout events before the caller gets the
  // window.
  fill(layout);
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
  // The stretch takes the spare width, so the widgets stay together at the leading edge.
  h->addStretch();
  into->addLayout(h);
  return h;
}

DSSurfaceFrame* surface(const DSSurface& s, const QString& text) {
  auto* f = new DSSurfaceFrame(s);
  f->setPadding(QMargins(14, 12, 14, 12));
  auto* l = new QVBoxLayout(f);
  auto* title = new QLabel(text);
  title->setFont(DS::Font::cardTitle());
  l->addWidget(title);
  f->setFixedSize(f->sizeHint().expandedTo(QSize(150, 70)));
  return f;
}
