/*
 * Looks up a poster shape's text key, title, canvas and preview scale in one static table, and
 * turns a key back into its shape through the same rows.
 */
#include "MapPosterAspect.h"

namespace MapPosterAspects {

namespace {

struct Row {
  const char* raw;
  const char* title;
  QSizeF canvas;
  double preview;
};

// The enum value is the row index, so the rows must keep the enum's order: Portrait3x4 is 1 and
// gets 720 × 960.
const Row& row(MapPosterAspect aspect) {
  static const std::array<Row, 3> rows{{{"landscape16x10", "16:10 宽幅", {960, 620}, 0.78},
                                        {"portrait3x4", "3:4 海报", {720, 960}, 0.65},
                                        {"square1x1", "1:1 方卡", {800, 800}, 0.74}}};
  return rows[static_cast<size_t>(aspect)];
}

}  // namespace

QString rawValue(MapPosterAspect aspect) { return QString::fromLatin1(row(aspect).raw); }

// The match is exact, case included; other text gives nullopt.
std::optional<MapPosterAspect> fromRawValue(const QString& raw) {
  for (MapPosterAspect a : kAll) {
    if (rawValue(a) == raw) return a;
  }
  return std::nullopt;
}

QString title(MapPosterAspect aspect) { return QString::fromUtf8(row(aspect).title); }
QSizeF canvasSize(MapPosterAspect aspect) { return row(aspect).canvas; }
double previewScale(MapPosterAspect aspect) { return row(aspect).preview; }

}  // namespace MapPosterAspects
