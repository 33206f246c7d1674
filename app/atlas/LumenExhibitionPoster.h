#pragma once

#include "LumenSegment.h"

#include <QImage>
#include <QString>

#include <vector>

class QPainter;

// The yearbook's 3:4 exhibition poster: title, the dial with every arc around a medallion,
// a legend of the first four arcs, a film strip of up to four photos and a footer. Laid out
// on 600 × 800 and rendered at twice that, with the same dial, arc, iris and sprocket
// drawing as the page. It reads nothing but its content, so a dark poster needs no window.
class LumenExhibitionPoster {
 public:
  static constexpr qreal kWidth = 600;
  static constexpr qreal kHeight = 800;
  static constexpr qreal kScale = 2;

  struct Content {
    qint64 totalPhotos = 0;
    QString sizeText;
    QString dimensionTitle;
    std::vector<LumenSegment> segments;
    QImage heroImage;  // null: an empty medallion
    std::vector<QImage> stripImages;
    bool isDark = false;
  };

  // 1200 × 1600 pixels; null only when the image cannot be allocated.
  static QImage render(const Content& content);
  static void paint(QPainter& painter, const Content& content);
};
