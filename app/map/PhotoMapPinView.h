#pragma once

#include "PhotoMapBubblePinLoader.h"

#include "mapcanvas/AnnotationView.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <optional>

// The look of one photo pin or cluster: a round-cornered photo bubble (38 points, 44 for a
// cluster, 50 when selected) with a count badge on clusters, or a coloured dot (17 points, a
// cluster 32, 38 from 100 members) with the count inside. The frame leaves room around the bubble
// for its shadow and the badge's overhang; the bubble stays centred on the pin's point.
class PhotoMapPinView : public mapcanvas::AnnotationView {
 public:
  static inline const QString pointID = QStringLiteral("PhotoPointPin");
  static inline const QString clusterID = QStringLiteral("PhotoClusterPin");
  static constexpr double kDisplayPriority = 750;
  static constexpr double kMargin = 10;

  // loader: where thumbnails come from; the shared one when none.
  PhotoMapPinView(mapcanvas::AnnotationPtr annotation, const QString& reuseIdentifier,
                  PhotoMapBubblePinLoader* loader = nullptr);
  ~PhotoMapPinView() override;

  void configure(int count, bool selected, bool isCluster, const std::optional<QString>& photoPath,
                 bool usePhotoBubbles);
  void prepareForReuse() override;
  bool hitTest(QPointF local) const override;

  // What the view shows (also for tests).
  bool isBubble() const { return bubble_; }
  double side() const { return side_; }
  bool isSelectedPin() const { return selectedPin_; }
  // "7", "999+", or empty when no count shows.
  QString countText() const { return countText_; }
  double badgeWidth() const { return countText_.size() < 3 ? 20 : 28; }
  double countFontSize() const;
  QColor dotColor() const;
  const std::optional<QString>& currentPath() const { return currentPath_; }
  const QImage& image() const { return image_; }
  bool isLoading() const { return load_ != nullptr; }

  static QColor accentOrange();
  static QColor placeholderSand();
  // "999+" from 1,000.
  static QString countLabel(int count);

 protected:
  void paint(QPainter& painter) const override;

 private:
  void cancelLoad();
  void showImage(const QImage& image);

  PhotoMapBubblePinLoader* loader_;
  bool bubble_ = false;
  bool cluster_ = false;
  bool selectedPin_ = false;
  double side_ = 17;
  int count_ = 1;
  QString countText_;
  std::optional<QString> currentPath_;
  QImage image_;
  std::shared_ptr<PhotoMapBubblePinLoader::Load> load_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
