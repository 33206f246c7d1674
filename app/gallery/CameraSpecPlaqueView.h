#pragma once

#include "PhotoExifSummary.h"

#include <QWidget>

// The preview inspector's camera card: the camera and lens, then, when the photo has any
// optical value, four tiles (focal length, aperture, shutter, ISO; "—" for a missing one)
// and the exposure compensation under them.
class CameraSpecPlaqueView : public QWidget {
  Q_OBJECT
 public:
  explicit CameraSpecPlaqueView(QWidget* parent = nullptr);

  void setContent(QString camera, PhotoExifSummary exif);
  const QString& camera() const { return camera_; }
  const PhotoExifSummary& exif() const { return exif_; }

  // What the card shows, for tests: the tiles' label and value, in order (none without
  // optical values), and the bias row's value.
  QList<std::pair<QString, QString>> tiles() const;
  std::optional<QString> biasRow() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {272, heightForWidth(272)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lensLines(qreal width) const;

  QString camera_;
  PhotoExifSummary exif_;
};
