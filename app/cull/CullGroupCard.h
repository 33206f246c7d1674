#pragma once

#include "CullGroup.h"

#include <QImage>
#include <QRectF>

class QPainter;

// One cell of the group grid, drawn by the grid: the best photo as the cover with the review
// state, the RAW count and (once analysed) the photo's AI verdict; under it the time, photo
// count, camera, best score and the AI summary. The current group has an orange border.
class CullGroupCard {
 public:
  static constexpr qreal kCoverHeight = 142;
  static constexpr qreal kHeight = 205;
  static constexpr qreal kRadius = 11;

  struct Pill {
    QString symbol, label;
    QColor color;  // before the 0.62 opacity of the capsule
  };
  static Pill statusPill(CullFlagState state);
  // The last space-separated word of the title ("2024-06-01 14:32" → "14:32"); whole without one.
  static QString titleWord(const QString& title);
  static QString toolTip(const CullGroup& group);
  static QString trashTitle(const CullGroup& group);
  // The highest analysis score of the group's photos, if any has one.
  static std::optional<double> bestScore(const CullGroup& group);
  struct Border {
    QColor color;
    qreal width;
  };
  static Border border(const CullGroup& group, bool current);

  // Draws the card in `rect`; `cover` may be null while it loads (its spinner led by
  // `spinnerLead`), and `coverFailed` once it failed.
  static void paint(QPainter& painter, const QRectF& rect, const CullGroup& group, bool current, const QImage& cover,
                    bool coverFailed, int spinnerLead = 0);
};
