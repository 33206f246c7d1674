#pragma once

#include "ReviewAmbientPalette.h"

#include "gallery/GalleryStack.h"

#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class DSPhotoFluidBackdropView;
class QPainter;
class ReviewMediaLoader;
class SystemPhotoLibrary;

// The ambient backdrop behind the deck: the design system's fluid backdrop tinted with three
// colours of the current photo, a small strongly blurred copy of the photo over it at low
// opacity, and the palette's veil over both. A new photo keeps the old look until its own is
// ready (blurred off the GUI thread and kept in the review memory), then cross-fades to it;
// a photo seen again shows at once from memory. Fast stepping skips the photos in between.
class ReviewBackdrop : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSettleMs = 110;
  static constexpr int kFreshFadeMs = 420;
  static constexpr int kCachedFadeMs = 350;

  ReviewBackdrop(qreal intensity, ReviewMediaLoader* loader, SystemPhotoLibrary* library, QWidget* parent = nullptr);
  ~ReviewBackdrop() override;

  void setStack(const std::optional<GalleryStack>& stack);
  void setLightMode(bool light);
  bool isLightMode() const { return isLight_; }

  const QString& loadedKey() const { return loadedKey_; }
  const QImage& image() const { return image_; }
  const ReviewAmbientPalette& darkPalette() const { return dark_; }
  const ReviewAmbientPalette& lightPalette() const { return light_; }
  // The photo layer's opacity: intensity × 0.22 in the light appearance, × 0.34 in the dark.
  static qreal photoOpacity(qreal intensity, bool isLight) { return intensity * (isLight ? 0.22 : 0.34); }
  DSPhotoFluidBackdropView* fluid() const { return fluid_; }

 signals:
  // The look of a new photo is on show (its cross-fade has begun).
  void lookChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(GalleryStack stack, quint64 generation);
  QCoro::Task<> finish(QImage source, QString key, quint64 generation);
  void paintPhoto(QPainter& painter);
  void show(const QImage& image, const ReviewAmbientPalette& dark, const ReviewAmbientPalette& light,
            const QString& key, int fadeMs);
  void syncFluid();

  qreal intensity_;
  ReviewMediaLoader* loader_;
  SystemPhotoLibrary* library_;
  DSPhotoFluidBackdropView* fluid_;
  QWidget* layer_ = nullptr;
  bool isLight_ = false;
  quint64 generation_ = 0;
  QString loadedKey_;
  QImage image_;
  QImage previous_;
  ReviewAmbientPalette dark_ = ReviewAmbientPalette::defaultDark();
  ReviewAmbientPalette light_ = ReviewAmbientPalette::defaultLight();
  QVariantAnimation fade_;
  QPixmap rest_;  // the photo layer at rest, for restKey_
  QString restKey_;
};
