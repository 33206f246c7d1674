#pragma once

#include "applephotos/ApplePhotoItem.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>

class QPainter;

// One card of the Photos-gap grid, painted: thumbnail with RAW, source and media badges, the
// selection check, file name, two detail lines and the small import-this-photo button. Its
// colours are resolved once per appearance.
class ApplePhotoGridCard {
 public:
  struct Colors {
    QColor thumbBg, importBtnBg, selBg, selBorder, accentSolid, hoverBg, normalBg, hoverBorder, normalBorder;
    QColor label, secondary, tertiary;
    static Colors resolve(bool dark);
  };
  struct State {
    bool selected = false;
    bool hovered = false;
    bool importVisible = true;
    bool importEnabled = true;
    qreal scale = 1;  // hover scale, 1 to 1.025
  };

  // Parts of a card whose frame is `cell` (the card surface is inset 3 points).
  static QRectF surface(const QRectF& cell);
  static QRectF thumbnailBox(const QRectF& cell);
  static QRectF importButton(const QRectF& cell);
  // The import button grown by 4 points: clicks there belong to the button.
  static QRectF importHitArea(const QRectF& cell);

  // The card drawn once into a pixmap, for the grid's cache of cards at rest.
  static QPixmap render(const QSizeF& cellSize, qreal devicePixelRatio, const ApplePhotoItem& item, const QImage& thumbnail,
                        const State& state, const Colors& colors);
  static void paint(QPainter& painter, const QRectF& cell, const ApplePhotoItem& item, const QImage& thumbnail,
                    const State& state, const Colors& colors);
};
