#pragma once

#include "ReviewDecodedFrame.h"
#include "ReviewPhotoPane.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <optional>

class QPainter;

// The three fixed colours of the deck that do not follow its light or dark mode.
namespace ReviewTheme {
inline QColor warm() { return QColor::fromRgbF(0.945f, 0.545f, 0.245f); }
inline QColor danger() { return QColor::fromRgbF(0.93f, 0.35f, 0.31f); }
inline QColor keep() { return QColor::fromRgbF(0.28f, 0.78f, 0.5f); }
}  // namespace ReviewTheme

// Draws one deck card in its own coordinates: the photo clipped to a rounded card with a fine
// border over a card-coloured base with a shadow and, while there is no photo, a spinner or
// why it cannot be shown. The trash badge of a card marked for deletion is drawn apart, so
// that it can come and go on its own.
class ReviewDeckCard {
 public:
  static constexpr qreal kCornerRadius = 18;

  struct Face {
    QSizeF size;
    bool isFront = false;
    bool isLightMode = false;
    // The photo already scaled to the card (filled and cropped); null while there is none.
    QPixmap photo;
    ReviewPhotoPane::State state;
    int spinnerLead = 0;
  };

  // The rectangle of size `size` centred on the origin.
  static QRectF cardRect(QSizeF size) { return {-size.width() / 2, -size.height() / 2, size.width(), size.height()}; }
  static void paint(QPainter& painter, const Face& face);
  // The red trash badge at the card's top-trailing corner, `shown` from 0 (gone) to 1: it fades
  // in while it grows from 0.7 of its size about its centre.
  static void paintDeleteBadge(QPainter& painter, QSizeF size, qreal shown);
  // The frame scaled to fill `pixels`, cropped to it and rounded at the card's corners.
  static QPixmap filled(const ReviewDecodedFrame& frame, QSize pixels, qreal devicePixelRatio);
};
