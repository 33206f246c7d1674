#pragma once

#include "gallery/GalleryStack.h"

#include <QVariantAnimation>
#include <QWidget>

#include <vector>

class ReviewPhotoImage;

// The summary's row of cut photos: the first five as small rounded tiles with a check badge
// (each showing its photo's loading, never downloading from the cloud), then "+N" for the rest.
class ReviewCutTiles : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShown = 5;
  static constexpr QSize kTile{104, 88};

  explicit ReviewCutTiles(QWidget* parent = nullptr);
  ~ReviewCutTiles() override;

  void setCuts(const std::vector<GalleryStack>& cuts, bool isLightMode);
  int tileCount() const { return static_cast<int>(photos_.size()); }
  // "+N" for the cuts beyond the tiles, or empty.
  QString moreText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ReviewPhotoImage*> photos_;
  int total_ = 0;
  bool isLightMode_ = false;
  QVariantAnimation spinner_;
};
