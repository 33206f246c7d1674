/*
 * Lays out canvases in a grid and ties them to one session. Gestures in a canvas go to the session
 * as requests; the session's viewportChanged then sets the same viewport on every pane, including
 * the one that asked, so no canvas moves another directly.
 */
#include "BurstProTestWindow.h"

#include "bursts/BurstSyncedImageCanvas.h"

#include <QGridLayout>

BurstProTestWindow::BurstProTestWindow(BurstProStore& store, int panes, ThumbnailLoader* loader,
                                       BurstProFullResCache* cache, QWidget* parent)
    : QWidget(parent), session_(cache) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setSpacing(12);
  for (int i = 0; i < panes; ++i) {
    auto* badge = new QLabel(this);
    auto* canvas = new BurstSyncedImageCanvas(loader, cache, this);
    // Only the store's address is passed on, so the caller must keep the store alive.
    canvas->setStore(&store);
    grid->addWidget(badge, 0, i);
    grid->addWidget(canvas, 1, i);
    grid->setColumnStretch(i, 1);
    badges_.append(badge);
    panes_.append(canvas);
    // Read at each gesture and not once, since the ratio can change when the window moves to
    // another screen.
    const auto backing = [canvas] { return canvas->devicePixelRatioF(); };
    connect(canvas, &BurstSyncedImageCanvas::zoomRequested, this, [this, canvas, backing](double zoom, QSizeF pixels) {
      session_.updateZoom(zoom, pixels, canvas->size(), backing());
    });
    connect(canvas, &BurstSyncedImageCanvas::focusRequested, &session_, &BurstProCullingSession::updateNormalizedFocus);
    connect(canvas, &BurstSyncedImageCanvas::toggleOneToOneRequested, this, [this, canvas, backing](QSizeF pixels) {
      session_.toggleFitAndOneToOne(pixels, canvas->size(), backing());
    });
    // An empty result clears the badge, so no text of an earlier file stays above the pane.
    connect(canvas, &BurstSyncedImageCanvas::decodedChanged, badge,
            [badge](const std::optional<BurstProDecodedImage>& decoded) {
              badge->setText(decoded ? decoded->resolutionBadgeText() : QString());
            });
  }
  grid->setRowStretch(1, 1);
  connect(&session_, &BurstProCullingSession::viewportChanged, this, [this] {
    for (BurstSyncedImageCanvas* canvas : panes_) canvas->setViewport(session_.viewport());
  });
}

void BurstProTestWindow::showFile(int index, const QString& path) {
  BurstSyncedImageCanvas& canvas = pane(index);
  canvas.setOriginalFilePath(path);
  canvas.setAvailability(BurstMediaAvailability::available(path));
}
