/*
 * Draws up to three photos as a fanned stack of cards, or shows a folder when there are no paths.
 * setPaths trims the list, gives each path an image slot and starts the loads; each image that
 * arrives fills its slot and asks for a repaint. Until then the card shows a symbol.
 */
#include "ArchivePhotoStackPreview.h"

#include "PhotoMapBubblePinLoader.h"

#include "design/DSPhotoFolderView.h"
#include "design/SymbolRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {
constexpr QSizeF kCard{58, 48};
constexpr int kMaxCards = 3;
}  // namespace

ArchivePhotoStackPreview::ArchivePhotoStackPreview(const QStringList& paths, bool hasRoute, QWidget* parent)
    : QWidget(parent) {
  setFixedSize(82, 56);
  auto* folder = new DSPhotoFolderView({}, {54, 42}, this);
  folder->setFolderPalette(hasRoute ? DSFolderPalette::AmberGlass : DSFolderPalette::FrostSilver);
  folder->move((width() - 54) / 2, (height() - 42) / 2);
  folder_ = folder;
  // folder_ must be set by now, since setPaths shows or hides it.
  setPaths(paths);
}

void ArchivePhotoStackPreview::setPaths(const QStringList& paths) {
  paths_ = paths.mid(0, kMaxCards);
  images_.resize(size_t(paths_.size()));  // a card keeps its image until a new one arrives
  folder_->setVisible(paths_.isEmpty());
  load();
  update();
}

int ArchivePhotoStackPreview::loadedCount() const {
  return int(std::count_if(images_.begin(), images_.end(), [](const QImage& i) { return !i.isNull(); }));
}

void ArchivePhotoStackPreview::load() {
  QPointer<ArchivePhotoStackPreview> self(this);
  for (int i = 0; i < paths_.size(); ++i) {
    const QString path = paths_[i];
    PhotoMapBubblePinLoader::shared().loadThumbnail(path, [self, i, path](const QImage& image) {
      // A reply may come after the widget is gone or its paths have changed. Comparing the path
      // drops an image whose slot now belongs to another photo, and a null image leaves the slot
      // as it was.
      if (!self || image.isNull() || i >= self->paths_.size() || self->paths_[i] != path) return;
      self->images_[size_t(i)] = image;
      self->update();
    });
  }
}

void ArchivePhotoStackPreview::paintEvent(QPaintEvent*) {
  if (paths_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF centre = rect().center();
  for (int i = int(paths_.size()) - 1; i >= 0; --i) {  // the first path on top
    p.save();
    // The card centres step from (-8, 2) over (2, 0) to (12, -2), relative to the widget's centre.
    p.translate(centre + QPointF(10.0 * i - 8, 2.0 - 2.0 * i));
    p.rotate(i == 0 ? -4 : i == 1 ? 2 : 6);
    const QRectF card(-kCard.width() / 2, -kCard.height() / 2, kCard.width(), kCard.height());
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    p.fillPath(shape.translated(0, 1.5), QColor(0, 0, 0, 36));
    p.fillPath(shape, QColor::fromRgbF(0.93f, 0.91f, 0.87f));
    const QImage& image = images_[size_t(i)];
    p.setClipPath(shape);
    if (!image.isNull()) {
      // Expanding covers the whole card and the clip cuts the excess: a 400 × 300 image becomes 64
      // × 48, losing 3 on each side.
      const QSizeF scaled = image.size().scaled(card.size().toSize(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(-scaled.width() / 2, -scaled.height() / 2, scaled.width(), scaled.height()), image);
    } else {
      SymbolRegistry::paint(p, QRectF(-7, -7, 14, 14), QStringLiteral("photo"), QColor(0, 0, 0, 60));
    }
    // Half of the border's width lies outside the shape, so the clip must be off for it to show in
    // full.
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
  }
}
